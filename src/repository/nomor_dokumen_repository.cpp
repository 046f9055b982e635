#include "repository/nomor_dokumen_repository.hpp"

#include <fmt/format.h>

#include "util/try.hpp"
#include "util/waktu.hpp"

namespace zenvaro::repository {

namespace {

struct Dokumen {
  std::string_view tabel;
  std::string_view kolom;
  char pemisah;
};

constexpr Dokumen dokumen(JenisDokumen jenis) {
  switch (jenis) {
    case JenisDokumen::Jurnal: return {"jurnal", "nomor_jurnal", '-'};
    case JenisDokumen::NotaPenjualan: return {"penjualan", "nomor_nota", '-'};
    case JenisDokumen::ReturPenjualan: return {"retur_penjualan", "nomor_retur_jual", '-'};
    case JenisDokumen::StokOpname: return {"stok_opname", "nomor_opname", '-'};
    case JenisDokumen::Penerimaan: return {"penerimaan", "nomor_penerimaan", '-'};
    case JenisDokumen::SuratPesanan: return {"surat_pesanan", "nomor_sp", '/'};
  }
  return {"jurnal", "nomor_jurnal", '-'};
}

// The prefix as a LIKE pattern matching itself literally.
std::string pola_like(std::string_view awalan) {
  std::string out;
  for (char c : awalan) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// Lock rows are keyed by the table, so a prefix counts only its own kind; lock-only
// prefixes use the empty table name.
db::Result<void> kunci(db::Transaction& tx, std::string_view tabel, std::string_view awalan) {
  return db::discard(tx->execute(
      "INSERT INTO kunci_nomor_dokumen (nama_tabel, awalan, urutan_terakhir) VALUES (?, ?, 0) "
      "ON DUPLICATE KEY UPDATE urutan_terakhir = urutan_terakhir",
      {tabel, awalan}));
}

}  // namespace

std::string awalan_harian(std::string_view awalan) { return std::string(awalan) + waktu::tanggal_lokal("%Y%m%d"); }

std::string awalan_bulanan(std::string_view awalan) { return std::string(awalan) + "/" + waktu::tanggal_lokal("%Y%m"); }

db::Result<std::string> buat_nomor_dokumen(db::Transaction& tx, JenisDokumen jenis,
                                           std::string_view awalan_dengan_tanggal) {
  const Dokumen d = dokumen(jenis);
  const std::string awalan = std::string(awalan_dengan_tanggal) + d.pemisah;
  ZV_TRY_VOID(kunci(tx, d.tabel, awalan));

  // The counter row is ours now; a locking read returns its latest committed value
  // whatever snapshot the transaction already holds.
  ZV_TRY(auto baris, tx->fetch_one("SELECT urutan_terakhir FROM kunci_nomor_dokumen "
                                   "WHERE nama_tabel = ? AND awalan = ? FOR UPDATE",
                                   {d.tabel, awalan}));
  ZV_TRY(const std::uint64_t tercatat, baris.get<std::uint64_t>("urutan_terakhir"));

  // Numbers stored without the counter (older rows, restored data) count as well. The
  // whole number after the prefix is read, so ...-10000 follows ...-9999. A plain read:
  // a locking range read would hold gaps that writers of neighbouring prefixes insert into.
  const std::string sql = fmt::format(
      "SELECT CAST(IFNULL(MAX(CAST(SUBSTRING({0}, ?) AS UNSIGNED)), 0) AS UNSIGNED) AS urutan FROM {1} "
      "WHERE {0} LIKE ? AND SUBSTRING({0}, ?) REGEXP '^[0-9]+$'",
      d.kolom, d.tabel);
  const auto mulai = static_cast<std::int64_t>(awalan.size() + 1);
  ZV_TRY(auto maks, tx->fetch_one(sql, {mulai, pola_like(awalan), mulai}));
  ZV_TRY(const std::uint64_t tersimpan, maks.get<std::uint64_t>("urutan"));

  const std::uint64_t berikut = std::max(tercatat, tersimpan) + 1;
  ZV_TRY_VOID(tx->execute("UPDATE kunci_nomor_dokumen SET urutan_terakhir = ? WHERE nama_tabel = ? AND awalan = ?",
                          {berikut, d.tabel, awalan}));
  std::string nomor = fmt::format("{}{:04}", awalan, berikut);
  // On a cluster a writer on another node may draw the same number before the lock
  // conflict shows; its duplicate then counts as a conflict, and the operation runs again.
  tx.catat_nomor_dokumen(nomor);
  return nomor;
}

db::Result<void> kunci_awalan(db::Transaction& tx, std::string_view awalan) { return kunci(tx, "", awalan); }

}  // namespace zenvaro::repository
