/*
 * Builds the profit and loss statement for a period and the balance sheet from sums that the
 * repository reads. The queries go to the pool one by one, and the subtotals and signs are worked
 * out here. The first failed query ends the report with its error.
 */
#include "service/laporan_keuangan_service.hpp"

#include "repository/laporan_keuangan_repository.hpp"
#include "util/waktu.hpp"

namespace zenvaro::service {

Hasil<model::LabaRugiResponse> hitung_laba_rugi(const db::Pool& pool, const model::PeriodeQuery& periode) {
  // Each end defaults on its own: on 7 March 2025 an empty request covers 2025-03-01 to
  // 2025-03-07.
  std::string tgl_awal = periode.tgl_awal ? *periode.tgl_awal : waktu::tanggal_lokal("%Y-%m-01");
  std::string tgl_akhir = periode.tgl_akhir ? *periode.tgl_akhir : waktu::tanggal_lokal("%Y-%m-%d");
  model::LabaRugiResponse r;
  ZV_TRY(r.total_pendapatan, repository::total_pendapatan(pool, tgl_awal, tgl_akhir));
  ZV_TRY(r.total_hpp, repository::total_hpp(pool, tgl_awal, tgl_akhir));
  // With revenue 1000, cost of goods 600 and expenses 150, gross profit is 400 and net profit 250.
  // A loss comes out negative.
  r.laba_kotor = r.total_pendapatan - r.total_hpp;
  ZV_TRY(r.rincian_beban, repository::rincian_beban(pool, tgl_awal, tgl_akhir));
  // Summed from the rows being returned, so the total agrees with the breakdown.
  for (const auto& b : r.rincian_beban) r.total_beban_operasional += b.total_beban;
  r.laba_bersih = r.laba_kotor - r.total_beban_operasional;
  // Moved last, since the queries above still need both texts.
  r.periode_awal = std::move(tgl_awal);
  r.periode_akhir = std::move(tgl_akhir);
  return r;
}

Hasil<std::vector<model::NeracaRow>> ambil_neraca(const db::Pool& pool) {
  ZV_TRY(auto saldo, repository::ambil_saldo_neraca(pool));
  std::vector<model::NeracaRow> out;
  out.reserve(saldo.size());
  for (auto& s : saldo) {
    // Byte for byte: the collation would take "Debet" for "debet".
    const bool debet = s.posisi_normal == "debet";
    // A credit account with 200 debited and 500 credited shows 300; with the sums swapped it shows
    // -300. The side is read before posisi_normal is moved out below.
    const double nilai = debet ? s.total_debet - s.total_kredit : s.total_kredit - s.total_debet;
    out.push_back({.kode_akun = std::move(s.kode_akun),
                   .nama_akun = std::move(s.nama_akun),
                   .kategori_akun = std::move(s.kategori_akun),
                   .posisi_normal = std::move(s.posisi_normal),
                   .parent_kode = std::move(s.parent_kode),
                   .is_header = s.is_header == 1,
                   .saldo = nilai});
  }
  return out;
}

}  // namespace zenvaro::service
