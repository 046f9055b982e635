/*
 * Runs a fixed table of SQL queries against every database node it is given, then compares table
 * checksums between those nodes. check first opens one connection per URL and keeps it in a Node,
 * then sends every query of kInvariants down each connection, and last collects checksums per
 * table name. Each query yields the rows that break its rule, so one generic wrapper can count and
 * sample them all. A node or query that fails becomes an entry in the report's errors and the run
 * goes on with the rest, so one call gathers as much as it can reach.
 */
#include "invariants.hpp"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <variant>

#include "config/settings.hpp"
#include "db/database.hpp"

namespace zenvaro::cluster {

namespace {

// Each query lists the offending rows as `x`.
const std::vector<Invariant> kInvariants = {
    {"no batch below zero",
     "SELECT CONCAT('batch ', id_batch, ': ', sisa_stok) AS x FROM batch_obat WHERE sisa_stok < 0"},
    {"drug total = sum of its active batches",
     "SELECT CONCAT(o.id_obat, ': total ', o.stok_sekarang, ', batches ', IFNULL(b.jumlah, 0)) AS x FROM obat o "
     "LEFT JOIN (SELECT id_obat, SUM(sisa_stok) AS jumlah FROM batch_obat "
     "           WHERE status_batch = 'aktif' AND status_aktif = 1 GROUP BY id_obat) b ON b.id_obat = o.id_obat "
     "WHERE o.stok_sekarang <> IFNULL(b.jumlah, 0)"},
    {"latest card balance = drug total (batch remainder after a sale)",
     "SELECT CONCAT(k.id_obat, ' card ', k.id_kartu, ' (', k.jenis_mutasi, '): ', k.saldo_akhir, ' vs ', "
     "       IF(k.jenis_mutasi = 'penjualan', b.sisa_stok, o.stok_sekarang)) AS x "
     "FROM kartu_stok k JOIN (SELECT MAX(id_kartu) AS id_kartu FROM kartu_stok GROUP BY id_obat) t "
     "  ON t.id_kartu = k.id_kartu "
     "JOIN obat o ON o.id_obat = k.id_obat JOIN batch_obat b ON b.id_batch = k.id_batch "
     "WHERE (k.jenis_mutasi = 'penjualan' AND k.saldo_akhir <> b.sisa_stok) "
     "   OR (k.jenis_mutasi <> 'penjualan' AND k.saldo_akhir <> o.stok_sekarang)"},
    // What a sale's lines take from a batch is what its card rows show leaving it.
    {"sale lines = card rows, per sale and batch",
     "SELECT CONCAT(nota, ' batch ', id_batch, ': lines ', IFNULL(SUM(d), 0), ', card ', IFNULL(SUM(c), 0)) AS x "
     "FROM (SELECT nomor_nota AS nota, id_batch, jumlah_satuan_dasar AS d, NULL AS c FROM detail_penjualan "
     "      UNION ALL SELECT nomor_referensi, id_batch, NULL, keluar FROM kartu_stok "
     "      WHERE jenis_mutasi = 'penjualan') u "
     "GROUP BY nota, id_batch HAVING ROUND(IFNULL(SUM(d), 0), 2) <> ROUND(IFNULL(SUM(c), 0), 2)"},
    {"every sale has its lines",
     "SELECT p.nomor_nota AS x FROM penjualan p "
     "WHERE NOT EXISTS (SELECT 1 FROM detail_penjualan d WHERE d.nomor_nota = p.nomor_nota)"},
    {"every sale line and sale card row has its sale",
     "SELECT CONCAT('line ', d.id_detail, ' of ', d.nomor_nota) AS x FROM detail_penjualan d "
     "WHERE NOT EXISTS (SELECT 1 FROM penjualan p WHERE p.nomor_nota = d.nomor_nota) "
     "UNION ALL SELECT CONCAT('card ', k.id_kartu, ' of ', k.nomor_referensi) FROM kartu_stok k "
     "WHERE k.jenis_mutasi = 'penjualan' "
     "  AND NOT EXISTS (SELECT 1 FROM penjualan p WHERE p.nomor_nota = k.nomor_referensi)"},
    {"every sale has one journal entry, every sale entry its sale",
     "SELECT CONCAT(p.nomor_nota, ': ', COUNT(j.nomor_jurnal), ' entries') AS x FROM penjualan p "
     "LEFT JOIN jurnal j ON j.nomor_bukti = p.nomor_nota GROUP BY p.nomor_nota HAVING COUNT(j.nomor_jurnal) <> 1 "
     "UNION ALL SELECT CONCAT(j.nomor_jurnal, ' names ', j.nomor_bukti) FROM jurnal j "
     "WHERE j.nomor_bukti LIKE 'NOT-%' AND NOT EXISTS (SELECT 1 FROM penjualan p WHERE p.nomor_nota = j.nomor_bukti)"},
    {"every entry balanced, with lines",
     "SELECT CONCAT(j.nomor_jurnal, ': debit ', IFNULL(SUM(d.debet), 0), ', credit ', IFNULL(SUM(d.kredit), 0)) AS x "
     "FROM jurnal j LEFT JOIN detail_jurnal d ON d.nomor_jurnal = j.nomor_jurnal GROUP BY j.nomor_jurnal "
     "HAVING COUNT(d.id_detail) = 0 OR ABS(SUM(d.debet) - SUM(d.kredit)) > 0.05 "
     "UNION ALL SELECT CONCAT('line ', d.id_detail, ' of ', d.nomor_jurnal) FROM detail_jurnal d "
     "WHERE NOT EXISTS (SELECT 1 FROM jurnal j WHERE j.nomor_jurnal = d.nomor_jurnal)"},
    // Each count once over its table (kartu_stok has no index on the reference).
    {"every return has its lines, card rows and one entry",
     "SELECT CONCAT(r.nomor_retur_jual, ': ', IFNULL(d.n, 0), ' lines, ', IFNULL(k.n, 0), ' card rows, ', "
     "       IFNULL(j.n, 0), ' entries') AS x FROM retur_penjualan r "
     "LEFT JOIN (SELECT nomor_retur_jual AS nomor, COUNT(*) AS n FROM detail_retur_penjualan GROUP BY 1) d "
     "  ON d.nomor = r.nomor_retur_jual "
     "LEFT JOIN (SELECT nomor_referensi AS nomor, COUNT(*) AS n FROM kartu_stok WHERE jenis_mutasi = 'retur_jual' "
     "           GROUP BY 1) k ON k.nomor = r.nomor_retur_jual "
     "LEFT JOIN (SELECT nomor_bukti AS nomor, COUNT(*) AS n FROM jurnal GROUP BY 1) j ON j.nomor = r.nomor_retur_jual "
     "WHERE IFNULL(d.n, 0) = 0 OR IFNULL(d.n, 0) <> IFNULL(k.n, 0) OR IFNULL(j.n, 0) <> 1"},
    {"no batch of a sale returned beyond what it sold",
     "SELECT CONCAT(t.nomor_nota, ' batch ', t.id_batch, ': returned ', t.kembali, ', sold ', IFNULL(s.terjual, 0)) AS x "
     "FROM (SELECT r.nomor_nota, d.id_batch, SUM(d.jumlah_satuan_dasar) AS kembali FROM retur_penjualan r "
     "      JOIN detail_retur_penjualan d ON d.nomor_retur_jual = r.nomor_retur_jual GROUP BY r.nomor_nota, d.id_batch) t "
     "LEFT JOIN (SELECT nomor_nota, id_batch, SUM(jumlah_satuan_dasar) AS terjual FROM detail_penjualan "
     "           GROUP BY nomor_nota, id_batch) s ON s.nomor_nota = t.nomor_nota AND s.id_batch = t.id_batch "
     "WHERE t.kembali > IFNULL(s.terjual, 0)"},
    {"every stock-taking has its lines and their card rows",
     "SELECT CONCAT(o.nomor_opname, ': ', IFNULL(d.n, 0), ' lines, ', IFNULL(k.n, 0), ' card rows') AS x "
     "FROM stok_opname o "
     "LEFT JOIN (SELECT nomor_opname AS nomor, COUNT(*) AS n FROM detail_stok_opname GROUP BY 1) d "
     "  ON d.nomor = o.nomor_opname "
     "LEFT JOIN (SELECT nomor_referensi AS nomor, COUNT(*) AS n FROM kartu_stok WHERE jenis_mutasi = 'stok_opname' "
     "           GROUP BY 1) k ON k.nomor = o.nomor_opname "
     "WHERE IFNULL(d.n, 0) = 0 OR IFNULL(d.n, 0) <> IFNULL(k.n, 0)"},
    {"every goods receipt has its lines, card rows and one entry",
     "SELECT CONCAT(t.nomor_penerimaan, ': ', IFNULL(d.n, 0), ' lines, ', IFNULL(k.n, 0), ' card rows, ', "
     "       IFNULL(j.n, 0), ' entries') AS x FROM penerimaan t "
     "LEFT JOIN (SELECT nomor_penerimaan AS nomor, COUNT(*) AS n FROM detail_penerimaan GROUP BY 1) d "
     "  ON d.nomor = t.nomor_penerimaan "
     "LEFT JOIN (SELECT nomor_referensi AS nomor, COUNT(*) AS n FROM kartu_stok WHERE jenis_mutasi = 'penerimaan' "
     "           GROUP BY 1) k ON k.nomor = t.nomor_penerimaan "
     "LEFT JOIN (SELECT nomor_bukti AS nomor, COUNT(*) AS n FROM jurnal GROUP BY 1) j ON j.nomor = t.nomor_penerimaan "
     "WHERE IFNULL(d.n, 0) = 0 OR IFNULL(k.n, 0) = 0 OR IFNULL(j.n, 0) <> 1"},
    {"no payable paid beyond its receipt, every payment with one entry",
     "SELECT CONCAT(t.nomor_penerimaan, ': paid ', p.dibayar, ' of ', t.total_netto) AS x FROM penerimaan t "
     "JOIN (SELECT nomor_penerimaan, SUM(nominal_bayar) AS dibayar FROM pembayaran_hutang_supplier GROUP BY 1) p "
     "  ON p.nomor_penerimaan = t.nomor_penerimaan WHERE p.dibayar > t.total_netto + 0.005 "
     "UNION ALL SELECT CONCAT(b.nomor_bayar, ': ', IFNULL(j.n, 0), ' entries') FROM pembayaran_hutang_supplier b "
     "LEFT JOIN (SELECT nomor_bukti AS nomor, COUNT(*) AS n FROM jurnal GROUP BY 1) j ON j.nomor = b.nomor_bayar "
     "WHERE IFNULL(j.n, 0) <> 1"},
    // What a close stored is what its session's rows add up to (the close's own sums).
    {"closed sessions' totals = their sales and cash returns",
     "SELECT CONCAT('session ', s.id_sesi, ': cash ', s.total_penjualan_tunai, ' vs ', t.tunai, ', non-cash ', "
     "       s.total_penjualan_non_tunai, ' vs ', t.non_tunai, ', refunds ', s.total_pengeluaran_laci, ' vs ', "
     "       t.retur) AS x FROM sesi_kasir s JOIN ("
     "  SELECT s2.id_sesi, "
     "    IFNULL((SELECT SUM(p.nominal_tunai - p.nominal_kembali) FROM penjualan p WHERE p.id_sesi = s2.id_sesi "
     "            AND p.status = 'selesai'), 0) AS tunai, "
     "    IFNULL((SELECT SUM(p.nominal_non_tunai) FROM penjualan p WHERE p.id_sesi = s2.id_sesi "
     "            AND p.status = 'selesai'), 0) AS non_tunai, "
     "    IFNULL((SELECT SUM(r.total_retur) FROM retur_penjualan r WHERE r.id_sesi = s2.id_sesi "
     "            AND r.metode_pengembalian = 'tunai'), 0) AS retur "
     "  FROM sesi_kasir s2 WHERE s2.status = 'tutup') t ON t.id_sesi = s.id_sesi "
     "WHERE ROUND(s.total_penjualan_tunai, 2) <> ROUND(t.tunai, 2) "
     "   OR ROUND(s.total_penjualan_non_tunai, 2) <> ROUND(t.non_tunai, 2) "
     "   OR ROUND(s.total_pengeluaran_laci, 2) <> ROUND(t.retur, 2)"},
    {"at most one open session per terminal",
     "SELECT CONCAT(id_terminal, ': ', COUNT(*), ' open') AS x FROM sesi_kasir WHERE status = 'buka' "
     "GROUP BY id_terminal HAVING COUNT(*) > 1"},
    // The number's counter never falls behind a stored number of its prefix.
    {"numbering counters ahead of the stored numbers",
     "SELECT CONCAT(k.awalan, ': counter ', k.urutan_terakhir, ', stored ', s.urutan) AS x "
     "FROM kunci_nomor_dokumen k JOIN ("
     "  SELECT 'penjualan' AS nama_tabel, SUBSTRING(nomor_nota, 1, 13) AS awalan, "
     "         MAX(CAST(SUBSTRING(nomor_nota, 14) AS UNSIGNED)) AS urutan FROM penjualan "
     "  WHERE nomor_nota REGEXP '^NOT-[0-9]{8}-[0-9]+$' GROUP BY SUBSTRING(nomor_nota, 1, 13) "
     "  UNION ALL SELECT 'jurnal', SUBSTRING(nomor_jurnal, 1, 12), MAX(CAST(SUBSTRING(nomor_jurnal, 13) AS UNSIGNED)) "
     "  FROM jurnal WHERE nomor_jurnal REGEXP '^JR-[0-9]{8}-[0-9]+$' GROUP BY SUBSTRING(nomor_jurnal, 1, 12)) s "
     "  ON s.nama_tabel = k.nama_tabel AND s.awalan = k.awalan "
     "WHERE k.urutan_terakhir < s.urutan"},
};

// Checksums are compared and printed as text, so whatever type the driver returns ends up as one
// string here. SQL NULL becomes the word "NULL", which compares equal to another node's NULL and
// differs from every number.
std::string as_text(const db::Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        // The chain must stay if constexpr: the lambda is instantiated once per alternative, and
        // x.text or the arithmetic formatting compiles only for the types that have it.
        if constexpr (std::is_same_v<T, std::monostate>) return "NULL";
        else if constexpr (std::is_same_v<T, std::string>) return x;
        else if constexpr (std::is_same_v<T, db::Decimal>) return x.text;
        else if constexpr (std::is_arithmetic_v<T>) return fmt::format("{}", x);
        else return "?";
      },
      v);
}

// One reachable node, with the single connection that all its queries share. Members are destroyed
// in reverse order, so conn goes before the pool it was acquired from; keep conn declared after
// pool.
struct Node {
  std::string name;
  db::Pool pool;
  db::PooledConnection conn;
};

}  // namespace

// The vector lives as long as the program and its string_views point at string literals, so
// callers may keep the reference or the views without copying.
const std::vector<Invariant>& invariants() { return kInvariants; }

// Cuts at each comma and drops empty parts, but trims nothing: "a,,b," gives {"a", "b"}, while "a,
// b" gives {"a", " b"} with the blank kept. An empty list gives an empty vector. The parts are
// copied into strings, so the result does not depend on the caller's buffer.
std::vector<std::string> split_list(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const auto comma = list.find(',');
    // For the last part there is no comma and find returns npos, which substr takes as "up to the
    // end".
    std::string_view part = list.substr(0, comma);
    if (!part.empty()) out.emplace_back(part);
    // Without this break, npos + 1 would wrap to 0, remove_prefix would remove nothing, and the
    // loop would never end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

// Works in three passes: connect, invariants, checksums. A node that fails in the first pass takes
// no part in the other two, but its error keeps ok() false even when all the remaining nodes
// agree. With no URLs nothing is queried and the report comes back with ok() true.
Report check(const std::vector<std::string>& urls, std::FILE* out) {
  Report report;
  std::vector<Node> nodes;
  for (const auto& url : urls) {
    // This label, not the raw URL, names the node in errors, findings and checksum lines, because
    // the URL carries the password.
    Node n{config::samarkan_database_url(url), {}, {}};
    // A check reads whole tables: minutes on a large database or a node that just joined.
    auto pool = db::Pool::open(url, {.min_connections = 1,
                                     .max_connections = 1,
                                     .io_timeout = std::chrono::minutes(15),
                                     .one_per_thread = false});
    // A node that cannot be opened is recorded and passed over; the others are still checked.
    if (!pool) {
      report.errors.push_back(n.name + ": " + pool.error().message);
      continue;
    }
    n.pool = *pool;
    // The connection is acquired once and held until the check ends. The session setting below
    // applies to this one connection, so acquiring another for later queries would lose the wait.
    auto conn = n.pool.acquire();
    if (!conn) {
      report.errors.push_back(n.name + ": " + conn.error().message);
      continue;
    }
    n.conn = std::move(*conn);
    // Every read waits until the node has applied what the cluster certified before it.
    // (A server without Galera has no such variable: nothing to wait for.)
    (void)n.conn->execute("SET SESSION wsrep_sync_wait = 15");
    // Only nodes holding a live connection get this far, which is why the later loops dereference
    // n.conn without testing it.
    nodes.push_back(std::move(n));
  }

  // Invariants are the outer loop and nodes the inner one, so each printed line collects one
  // result per connected node, for example " ok ok 3" when the third node has three offending
  // rows.
  for (const auto& inv : kInvariants) {
    std::string line;
    for (auto& n : nodes) {
      // The invariant becomes a derived table, so its query must name its column x and carry no
      // closing semicolon. COUNT(*) covers all offenders while the sample keeps five: seven rows
      // give n = 7 and the first five texts in sorted order. A row whose text is NULL still
      // counts, though GROUP_CONCAT leaves it out. The SQL is passed as an argument rather than
      // joined to the format string, because patterns such as [0-9]{8} contain braces that fmt
      // would read as a replacement field.
      const std::string sql = fmt::format(
          "SELECT COUNT(*) AS n, IFNULL(SUBSTRING_INDEX(GROUP_CONCAT(x ORDER BY x SEPARATOR '; '), '; ', 5), '') "
          "AS sample FROM ({}) t",
          inv.sql);
      auto row = n.conn->fetch_one(sql);
      // A failed query prints " error" in the node's place, so the results of the nodes after it
      // keep their position in the line.
      if (!row) {
        report.errors.push_back(fmt::format("{}: {}: {}", n.name, inv.name, row.error().message));
        line += " error";
        continue;
      }
      // A count that cannot be read becomes -1. That is not 0, so it is printed and stored as a
      // finding instead of passing as "ok".
      const std::int64_t count = row->get<std::int64_t>("n").value_or(-1);
      line += count == 0 ? " ok" : fmt::format(" {}", count);
      if (count != 0)
        report.findings.push_back({n.name, std::string(inv.name), count, row->get<std::string>("sample").value_or("")});
    }
    // The name is copied into a std::string because %s needs a terminating zero, which a
    // string_view does not promise.
    if (out) std::fprintf(out, "  %-66s%s\n", std::string(inv.name).c_str(), line.c_str());
  }

  // The same rows everywhere: every table's checksum equal on every node.
  std::map<std::string, std::vector<std::string>> sums;  // table -> checksum per node
  // Each node is asked for its own table list, so a table that exists on only one node still gets
  // an entry in sums and shows up as a difference.
  for (auto& n : nodes) {
    // DATABASE() limits the list to the schema the connection uses, and BASE TABLE leaves out
    // views, which hold no rows of their own to compare.
    auto tables = n.conn->fetch_all(
        "SELECT TABLE_NAME AS t FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME");
    if (!tables) {
      report.errors.push_back(n.name + ": " + tables.error().message);
      continue;
    }
    for (const auto& t : *tables) {
      const std::string name = t.get<std::string>("t").value_or("");
      auto sum = n.conn->fetch_one(fmt::format("CHECKSUM TABLE `{}`", name));
      if (!sum) {
        report.errors.push_back(fmt::format("{}: checksum of {}: {}", n.name, name, sum.error().message));
        continue;
      }
      // CHECKSUM TABLE answers with the table name in column 0 and the checksum in column 1.
      sums[name].push_back(as_text(sum->at(1)));
    }
  }
  for (const auto& [table, per_node] : sums) {
    // A table must have a checksum from every connected node. With three nodes, a table found on
    // two of them has two entries and counts as different even if those two are equal.
    bool same = per_node.size() == nodes.size();
    // front() always exists here, since an entry in sums is created only by pushing a checksum
    // into it. The values "5", "5", "7" turn same false at the third, and it stays false.
    for (const auto& s : per_node) same = same && s == per_node.front();
    if (same) continue;
    std::string line = table + ":";
    for (std::size_t i = 0; i < per_node.size() && i < nodes.size(); ++i)
      line += fmt::format(" {} {}", nodes[i].name, per_node[i]);
    report.checksum_mismatches.push_back(line);
  }
  // This verdict looks at mismatches alone; nodes that could not be reached or listed appear only
  // in the report's errors.
  if (out)
    std::fprintf(out, "  %-66s %s (%zu tables)\n", "table checksums equal on every node",
                 report.checksum_mismatches.empty() ? "ok" : "BROKEN", sums.size());
  return report;
}

}  // namespace zenvaro::cluster
