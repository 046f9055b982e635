#include "repository/penjualan_repository.hpp"

#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

db::Result<std::optional<NotaPenjualanResponse>> ambil_nota_penjualan(db::Executor sql, std::string_view nomor_nota) {
  ZV_TRY(auto nota, db::read_optional<NotaPenjualanResponse>(sql.fetch_optional(
                        "SELECT p.nomor_nota, DATE_FORMAT(p.tanggal_waktu, '%Y-%m-%d %H:%i:%s') AS tanggal_waktu, "
                        "COALESCE(pl.nama_pelanggan, p.nama_pasien, 'Umum') AS nama_pelanggan, p.nama_pasien, "
                        "p.nama_dokter, p.sip_dokter, p.nomor_resep, p.nik_pasien, p.foto_resep_url, "
                        "p.jenis_penjualan, p.metode_pembayaran, p.nominal_tunai + 0.0 AS nominal_tunai, "
                        "p.nominal_non_tunai + 0.0 AS nominal_non_tunai, p.metode_non_tunai, "
                        "p.total_bruto + 0.0 AS total_bruto, p.diskon_nominal + 0.0 AS diskon_nominal, "
                        "p.biaya_resep_embalase + 0.0 AS biaya_resep, p.tipe_ppn, p.dpp_nominal + 0.0 AS dpp_nominal, "
                        "p.ppn_nominal + 0.0 AS ppn_nominal, p.pembulatan + 0.0 AS pembulatan, "
                        "p.total_netto + 0.0 AS total_netto, p.nominal_bayar + 0.0 AS nominal_bayar, "
                        "p.nominal_kembali + 0.0 AS nominal_kembali, COALESCE(r.total_retur, 0.0) + 0.0 AS total_retur, "
                        "CASE WHEN COALESCE(r.total_retur, 0.0) <= 0 THEN 'normal' "
                        "WHEN COALESCE(r.total_retur, 0.0) >= p.total_netto THEN 'retur_penuh' "
                        "ELSE 'retur_sebagian' END AS status_retur, "
                        "p.status_pembayaran, u.nama_lengkap AS nama_kasir "
                        "FROM penjualan p "
                        "LEFT JOIN pelanggan pl ON pl.id_pelanggan = p.id_pelanggan "
                        "LEFT JOIN pengguna u ON u.id_pengguna = p.id_pengguna "
                        "LEFT JOIN (SELECT nomor_nota, SUM(total_retur) AS total_retur FROM retur_penjualan "
                        "WHERE nomor_nota = ? GROUP BY nomor_nota) r ON r.nomor_nota = p.nomor_nota "
                        "WHERE p.nomor_nota = ?",
                        {nomor_nota, nomor_nota})));
  if (!nota) return nota;
  ZV_TRY(nota->items,
         db::read_all<ItemNotaResponse>(sql.fetch_all(
             "SELECT d.id_obat, o.nama_obat, d.id_satuan, s.nama_satuan, d.id_batch, b.nomor_batch, d.faktor_kali, "
             "d.jumlah + 0.0 AS jumlah, COALESCE(rr.jumlah_diretur, 0.0) + 0.0 AS jumlah_diretur, "
             "GREATEST(0.0, d.jumlah - COALESCE(rr.jumlah_diretur, 0.0)) + 0.0 AS sisa_dapat_diretur, "
             "d.harga_satuan + 0.0 AS harga_satuan, d.diskon_persen + 0.0 AS diskon_persen, "
             "d.subtotal + 0.0 AS subtotal, d.aturan_pakai, d.id_racikan, d.nama_racikan "
             "FROM detail_penjualan d "
             "JOIN obat o ON o.id_obat = d.id_obat "
             "JOIN satuan_obat s ON s.id_satuan = d.id_satuan "
             "JOIN batch_obat b ON b.id_batch = d.id_batch "
             "LEFT JOIN (SELECT dr.id_obat, dr.id_batch, SUM(dr.jumlah) AS jumlah_diretur "
             "FROM detail_retur_penjualan dr JOIN retur_penjualan r ON r.nomor_retur_jual = dr.nomor_retur_jual "
             "WHERE r.nomor_nota = ? GROUP BY dr.id_obat, dr.id_batch) rr "
             "ON rr.id_obat = d.id_obat AND rr.id_batch = d.id_batch "
             "WHERE d.nomor_nota = ? ORDER BY d.id_detail",
             {nomor_nota, nomor_nota})));
  return nota;
}

}  // namespace zenvaro::repository
