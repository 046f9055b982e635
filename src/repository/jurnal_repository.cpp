#include "repository/jurnal_repository.hpp"

#include <cmath>

#include "db/row_reader.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "util/text.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

std::optional<std::string> cek_keseimbangan(const model::JurnalBaru& jurnal) {
  double debet = 0;
  double kredit = 0;
  for (const auto& item : jurnal.items) {
    debet += item.debet;
    kredit += item.kredit;
  }
  const double selisih = std::fabs(debet - kredit);
  if (!(selisih > 0.05)) return std::nullopt;
  std::string rincian;
  for (const auto& item : jurnal.items) {
    if (!rincian.empty()) rincian += " | ";
    rincian += item.kode_akun + ": D=" + text::dua_desimal(item.debet) + ", K=" + text::dua_desimal(item.kredit);
  }
  return "Peringatan Integritas Akuntansi: Jurnal tidak seimbang untuk bukti '" + jurnal.nomor_bukti +
         "'! Total Debet (Rp " + text::dua_desimal(debet) + ") != Total Kredit (Rp " + text::dua_desimal(kredit) +
         ") (Selisih: Rp " + text::dua_desimal(selisih) + "). Rincian Akun: [" + rincian + "]";
}

db::Result<std::string> posting_jurnal(db::Transaction& tx, const model::JurnalBaru& jurnal) {
  if (auto pesan = cek_keseimbangan(jurnal)) return std::unexpected(db::Error{std::move(*pesan), 0});

  ZV_TRY(auto nomor, buat_nomor_dokumen(tx, JenisDokumen::Jurnal, awalan_harian("JR-")));
  ZV_TRY_VOID(tx->execute(
      "INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) "
      "VALUES (?, ?, CURRENT_DATE(), CURRENT_TIME(), ?, ?)",
      {nomor, jurnal.nomor_bukti, jurnal.keterangan, jurnal.id_pengguna}));
  for (const auto& item : jurnal.items) {
    if (!(item.debet > 0) && !(item.kredit > 0)) continue;
    ZV_TRY_VOID(tx->execute("INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit) VALUES (?, ?, ?, ?)",
                            {nomor, item.kode_akun, item.debet, item.kredit}));
  }
  return nomor;
}

db::Result<PemetaanAkun> ambil_pemetaan_akun(db::Executor sql) {
  ZV_TRY(auto rows, sql.fetch_all("SELECT kunci_transaksi, kode_akun FROM pemetaan_akun"));
  PemetaanAkun out;
  for (const auto& row : rows) {
    // Both columns are NOT NULL; a row that still fails to read is skipped, so its key
    // falls back to the built-in code.
    auto kunci = row.get<std::string>("kunci_transaksi");
    auto kode = row.get<std::string>("kode_akun");
    if (!kunci || !kode) continue;
    out.insert_or_assign(std::move(*kunci), std::move(*kode));
  }
  return out;
}

std::string akun_untuk(const PemetaanAkun& pemetaan, std::string_view kunci_transaksi) {
  if (auto it = pemetaan.find(kunci_transaksi); it != pemetaan.end()) return it->second;
  for (const auto& b : kode_akun_bawaan)
    if (b.kunci_transaksi == kunci_transaksi) return std::string(b.kode_akun);
  return {};
}

db::Result<std::vector<std::string>> nomor_jurnal_dengan_bukti(db::Transaction& tx, std::string_view nomor_bukti) {
  ZV_TRY(auto rows, tx->fetch_all("SELECT nomor_jurnal FROM jurnal WHERE nomor_bukti = ? ORDER BY nomor_jurnal",
                                  {nomor_bukti}));
  std::vector<std::string> out;
  for (const auto& row : rows) {
    ZV_TRY(auto nomor, row.get<std::string>("nomor_jurnal"));
    out.push_back(std::move(nomor));
  }
  return out;
}

db::Result<void> hapus_jurnal(db::Transaction& tx, std::string_view nomor_jurnal) {
  ZV_TRY_VOID(tx->execute("DELETE FROM detail_jurnal WHERE nomor_jurnal = ?", {nomor_jurnal}));
  return db::discard(tx->execute("DELETE FROM jurnal WHERE nomor_jurnal = ?", {nomor_jurnal}));
}

db::Result<std::vector<BukuBesarRow>> buku_besar(db::Executor sql, std::string_view kode_akun,
                                                 std::string_view tgl_awal, std::string_view tgl_akhir) {
  return db::read_all<BukuBesarRow>(sql.fetch_all(
      "SELECT DATE_FORMAT(j.tanggal, '%Y-%m-%d') AS tanggal, j.nomor_bukti, j.keterangan, d.debet + 0.0 AS debet, "
      "d.kredit + 0.0 AS kredit FROM detail_jurnal d JOIN jurnal j ON j.nomor_jurnal = d.nomor_jurnal "
      "WHERE d.kode_akun = ? AND j.tanggal BETWEEN ? AND ? ORDER BY j.tanggal, j.jam, d.id_detail",
      {kode_akun, tgl_awal, tgl_akhir}));
}

}  // namespace zenvaro::repository
