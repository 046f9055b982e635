#include "repository/penjualan_repository.hpp"

#include <fmt/format.h>

#include "db/row_reader.hpp"
#include "repository/versi_repository.hpp"
#include "util/try.hpp"

// What the returns of one sale (the first parameter) took back per drug and batch,
// joined to its lines `d`; the receipt and the return read it alike.
#define ZV_RETUR_PER_OBAT_BATCH                                                                        \
  "LEFT JOIN (SELECT dr.id_obat, dr.id_batch, SUM(dr.jumlah) AS jumlah_diretur "                       \
  "FROM detail_retur_penjualan dr JOIN retur_penjualan r ON r.nomor_retur_jual = dr.nomor_retur_jual " \
  "WHERE r.nomor_nota = ? GROUP BY dr.id_obat, dr.id_batch) rr "                                       \
  "ON rr.id_obat = d.id_obat AND rr.id_batch = d.id_batch "

namespace zenvaro::repository {

namespace {

// "?, ?, ?" for n values.
std::string tanda_tanya(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

template <class T>
void tambah_param(std::vector<db::Param>& out, std::span<const T> values) {
  for (const auto& v : values) out.emplace_back(v);
}

constexpr std::string_view kKolomBatch =
    "SELECT id_batch, id_obat, status_batch, sisa_stok + 0.0 AS sisa_stok, harga_beli_satuan_dasar + 0.0 AS hpp "
    "FROM batch_obat ";

constexpr std::string_view kSelectPlafon =
    "SELECT plafon_piutang + 0.0 AS plafon, sisa_piutang + 0.0 AS sisa FROM pelanggan WHERE id_pelanggan = ? LIMIT 1";

}  // namespace

db::Result<std::optional<std::int64_t>> cari_sesi_kasir_aktif(db::Executor sql, std::string_view id_terminal) {
  auto row = sql.fetch_optional(
      "SELECT id_sesi FROM sesi_kasir WHERE id_terminal = ? AND status = 'buka' ORDER BY id_sesi DESC LIMIT 1",
      {id_terminal});
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::optional<std::int64_t>{};
  auto id = (*row)->get<std::int64_t>("id_sesi");
  if (!id) return std::unexpected(std::move(id.error()));
  return std::optional<std::int64_t>{*id};
}

db::Result<std::optional<PlafonPelangganRow>> ambil_plafon_pelanggan(db::Executor sql, std::string_view id_pelanggan) {
  return db::read_optional<PlafonPelangganRow>(sql.fetch_optional(kSelectPlafon, {id_pelanggan}));
}

db::Result<std::optional<PlafonPelangganRow>> ambil_plafon_pelanggan_untuk_diubah(db::Executor sql,
                                                                                 std::string_view id_pelanggan) {
  static const std::string untuk_diubah = std::string(kSelectPlafon) + " FOR UPDATE";
  return db::read_optional<PlafonPelangganRow>(sql.fetch_optional(untuk_diubah, {id_pelanggan}));
}

db::Result<void> tambah_piutang_pelanggan(db::Executor sql, double jumlah, std::string_view id_pelanggan) {
  return db::discard(
      sql.execute("UPDATE pelanggan SET sisa_piutang = sisa_piutang + ? WHERE id_pelanggan = ?", {jumlah, id_pelanggan}));
}

db::Result<std::vector<BatchPenjualanRow>> daftar_batch_penjualan(db::Executor sql, std::span<const std::string> id_obat,
                                                                  std::span<const std::int32_t> id_batch) {
  std::string where;
  std::vector<db::Param> params;
  if (!id_obat.empty()) {
    where = fmt::format("(id_obat IN ({}) AND status_batch = 'aktif' AND sisa_stok > 0)", tanda_tanya(id_obat.size()));
    tambah_param(params, id_obat);
  }
  if (!id_batch.empty()) {
    where += fmt::format("{}id_batch IN ({})", where.empty() ? "" : " OR ", tanda_tanya(id_batch.size()));
    tambah_param(params, id_batch);
  }
  if (where.empty()) return std::vector<BatchPenjualanRow>{};
  const std::string statement =
      fmt::format("{}WHERE {} ORDER BY tanggal_kadaluarsa ASC, id_batch ASC", kKolomBatch, where);
  return db::read_all<BatchPenjualanRow>(sql.fetch_all(statement, std::span<const db::Param>(params)));
}

db::Result<std::vector<std::int32_t>> daftar_id_batch_tersedia(db::Executor sql, std::span<const std::string> id_obat) {
  if (id_obat.empty()) return std::vector<std::int32_t>{};
  std::vector<db::Param> params;
  tambah_param(params, id_obat);
  const std::string statement = fmt::format(
      "SELECT id_batch FROM batch_obat WHERE id_obat IN ({}) AND status_batch = 'aktif' AND sisa_stok > 0 "
      "ORDER BY id_batch",
      tanda_tanya(id_obat.size()));
  auto rows = sql.fetch_all(statement, std::span<const db::Param>(params));
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<std::int32_t> ids;
  ids.reserve(rows->size());
  for (const auto& row : *rows) {
    auto id = row.get<std::int32_t>("id_batch");
    if (!id) return std::unexpected(std::move(id.error()));
    ids.push_back(*id);
  }
  return ids;
}

db::Result<std::vector<BatchPenjualanRow>> baca_batch_terkunci(db::Executor sql, std::span<const std::int32_t> id_batch) {
  if (id_batch.empty()) return std::vector<BatchPenjualanRow>{};
  std::vector<db::Param> params;
  tambah_param(params, id_batch);
  // The key range is scanned, and locked, in id_batch order; the sort comes after.
  const std::string statement =
      fmt::format("{}WHERE id_batch IN ({}) ORDER BY tanggal_kadaluarsa ASC, id_batch ASC FOR UPDATE", kKolomBatch,
                  tanda_tanya(id_batch.size()));
  return db::read_all<BatchPenjualanRow>(sql.fetch_all(statement, std::span<const db::Param>(params)));
}

db::Result<void> simpan_header_penjualan(db::Executor sql, const service::SimpanPenjualanRequest& r,
                                         const HeaderPenjualan& h) {
  const auto& t = h.total;
  return db::discard(sql.execute(
      "INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_sesi, id_pelanggan, id_jenis_harga, jenis_penjualan, "
      "nama_pasien, nama_dokter, nomor_resep, tanggal_resep, sip_dokter, alamat_pasien, nik_pasien, foto_resep_url, "
      "metode_pembayaran, nominal_tunai, nominal_non_tunai, metode_non_tunai, nomor_transaksi_bank, biaya_admin_bank, "
      "total_bruto, diskon_nominal, biaya_resep_embalase, tipe_ppn, dpp_nominal, ppn_nominal, pembulatan, total_netto, "
      "total_hpp, nominal_bayar, nominal_kembali, id_pengguna, keterangan, status, status_pembayaran, "
      "tanggal_jatuh_tempo) VALUES (?, NOW(), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0.00, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, 'selesai', ?, ?)",
      {h.nomor_nota, db::opt(h.id_sesi), db::opt(r.id_pelanggan), h.id_jenis_harga, h.jenis_penjualan,
       db::opt(r.nama_pasien), db::opt(r.nama_dokter), db::opt(r.nomor_resep), db::opt(h.tanggal_resep),
       db::opt(r.sip_dokter), db::opt(r.alamat_pasien), db::opt(r.nik_pasien), db::opt(r.foto_resep_url),
       r.metode_pembayaran, r.nominal_tunai, r.nominal_non_tunai, db::opt(r.metode_non_tunai),
       db::opt(r.nomor_transaksi_bank), t.total_bruto, r.diskon_nominal, r.biaya_resep_embalase, t.tipe_ppn,
       t.dpp_nominal, t.ppn_nominal, t.pembulatan, t.total_netto, h.total_hpp, r.nominal_bayar, h.nominal_kembali,
       h.id_pengguna, db::opt(r.keterangan), h.status_pembayaran, db::opt(h.tanggal_jatuh_tempo)}));
}

db::Result<void> simpan_detail_penjualan(db::Executor sql, std::string_view nomor_nota,
                                         const service::CartItemRequest& item, const service::AlokasiBatch& a) {
  return db::discard(sql.execute(
      "INSERT INTO detail_penjualan (nomor_nota, id_racikan, nama_racikan, jumlah_bungkus, biaya_jasa_racik, id_obat, "
      "id_satuan, id_batch, jumlah, faktor_kali, jumlah_satuan_dasar, harga_satuan, diskon_persen, subtotal, "
      "hpp_satuan_dasar, total_hpp, aturan_pakai) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {nomor_nota, db::opt(item.id_racikan), db::opt(item.nama_racikan), db::opt(item.jumlah_bungkus),
       item.biaya_jasa_racik.value_or(0.0), item.id_obat, item.id_satuan, a.id_batch, a.jumlah, a.faktor_kali,
       a.jumlah_satuan_dasar, item.harga_satuan, item.diskon_persen.value_or(0.0), a.subtotal, a.hpp_satuan_dasar,
       a.total_hpp, db::opt(item.aturan_pakai)}));
}

db::Result<std::optional<model::NotaPenjualanResponse>> ambil_nota_penjualan(db::Executor sql, std::string_view nomor_nota) {
  ZV_TRY(auto nota, db::read_optional<model::NotaPenjualanResponse>(sql.fetch_optional(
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
         db::read_all<model::ItemNotaResponse>(sql.fetch_all(
             "SELECT d.id_obat, o.nama_obat, d.id_satuan, s.nama_satuan, d.id_batch, b.nomor_batch, d.faktor_kali, "
             "d.jumlah + 0.0 AS jumlah, COALESCE(rr.jumlah_diretur, 0.0) + 0.0 AS jumlah_diretur, "
             "GREATEST(0.0, d.jumlah - COALESCE(rr.jumlah_diretur, 0.0)) + 0.0 AS sisa_dapat_diretur, "
             "d.harga_satuan + 0.0 AS harga_satuan, d.diskon_persen + 0.0 AS diskon_persen, "
             "d.subtotal + 0.0 AS subtotal, d.aturan_pakai, d.id_racikan, d.nama_racikan "
             "FROM detail_penjualan d "
             "JOIN obat o ON o.id_obat = d.id_obat "
             "JOIN satuan_obat s ON s.id_satuan = d.id_satuan "
             "JOIN batch_obat b ON b.id_batch = d.id_batch "
             ZV_RETUR_PER_OBAT_BATCH
             "WHERE d.nomor_nota = ? ORDER BY d.id_detail",
             {nomor_nota, nomor_nota})));
  return nota;
}

// Cashier shifts.

namespace {

struct SaldoAwalRow {
  db::Angka saldo_awal;
};
ZV_DESCRIBE_STRUCT(SaldoAwalRow, saldo_awal)

struct StatusSesiRow {
  std::string status;
};
ZV_DESCRIBE_STRUCT(StatusSesiRow, status)

db::Result<std::optional<double>> saldo_awal_dari(db::Result<std::optional<db::Row>> row) {
  ZV_TRY(auto saldo, db::read_optional<SaldoAwalRow>(std::move(row)));
  if (!saldo) return std::optional<double>{};
  return std::optional<double>{saldo->saldo_awal.nilai};
}

}  // namespace

db::Result<std::int64_t> simpan_sesi_kasir(db::Executor sql, std::string_view id_pengguna, std::string_view id_terminal,
                                           double saldo_awal, const std::optional<std::string>& catatan_operan) {
  ZV_TRY(auto r, sql.execute("INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, saldo_awal_laci, "
                             "saldo_akhir_seharusnya, catatan_operan, status) VALUES (?, ?, NOW(), ?, ?, ?, 'buka')",
                             {id_pengguna, id_terminal, saldo_awal, saldo_awal, db::opt(catatan_operan)}));
  return static_cast<std::int64_t>(r.last_insert_id);
}

db::Result<void> tautkan_transaksi_ke_sesi(const db::Pool& pool, std::int64_t id_sesi, std::string_view id_pengguna) {
  ZV_TRY(auto tx, pool.begin());
  ZV_TRY_VOID(db::discard(tx->execute(
      "UPDATE penjualan SET id_sesi = ? WHERE id_pengguna = ? AND id_sesi IS NULL "
      "AND tanggal_waktu >= CURDATE() AND tanggal_waktu < CURDATE() + INTERVAL 1 DAY",
      {id_sesi, id_pengguna})));
  ZV_TRY_VOID(db::discard(tx->execute("UPDATE retur_penjualan SET id_sesi = ? WHERE id_pengguna = ? AND id_sesi IS NULL "
                                     "AND tanggal_waktu >= CURDATE() AND tanggal_waktu < CURDATE() + INTERVAL 1 DAY",
                                     {id_sesi, id_pengguna})));
  return tx.commit();
}

db::Result<std::optional<std::string>> baca_status_sesi_terkunci(db::Transaction& tx, std::int64_t id_sesi,
                                                                 KunciSesi kunci) {
  ZV_TRY(auto row, db::read_optional<StatusSesiRow>(
                       tx->fetch_optional("SELECT status FROM sesi_kasir WHERE id_sesi = ? FOR UPDATE", {id_sesi})));
  if (!row) return std::optional<std::string>{};
  if (kunci == KunciSesi::Dipakai) ZV_TRY_VOID(naikkan_versi_sesi(tx, id_sesi));
  return std::optional<std::string>{std::move(row->status)};
}

db::Result<std::optional<model::RingkasanShiftAktif>> ambil_ringkasan_shift_aktif(db::Executor sql,
                                                                                  std::int64_t id_sesi) {
  ZV_TRY(auto ringkasan,
         db::read_optional<model::RingkasanShiftAktif>(sql.fetch_optional(
             "SELECT s.id_sesi, s.id_pengguna, s.id_terminal, COALESCE(u.nama_lengkap, s.id_pengguna) AS nama_pengguna, "
             "DATE_FORMAT(s.waktu_buka, '%Y-%m-%d %H:%i:%s') AS waktu_buka, s.saldo_awal_laci + 0.0 AS saldo_awal_laci, "
             "COALESCE((SELECT SUM(p.nominal_tunai - p.nominal_kembali) FROM penjualan p "
             "WHERE p.id_sesi = s.id_sesi AND p.status = 'selesai'), 0) + 0.0 AS total_penjualan_tunai, "
             "COALESCE((SELECT SUM(p.nominal_non_tunai) FROM penjualan p "
             "WHERE p.id_sesi = s.id_sesi AND p.status = 'selesai'), 0) + 0.0 AS total_penjualan_non_tunai, "
             "COALESCE((SELECT SUM(r.total_retur) FROM retur_penjualan r "
             "WHERE r.id_sesi = s.id_sesi AND r.metode_pengembalian = 'tunai'), 0) + 0.0 AS total_retur_tunai "
             "FROM sesi_kasir s LEFT JOIN pengguna u ON u.id_pengguna = s.id_pengguna WHERE s.id_sesi = ?",
             {id_sesi})));
  if (!ringkasan) return ringkasan;
  const double seharusnya = ringkasan->saldo_awal_laci + ringkasan->total_penjualan_tunai - ringkasan->total_retur_tunai;
  ringkasan->saldo_akhir_seharusnya = db::Angka{seharusnya < 0.0 ? 0.0 : seharusnya};
  return ringkasan;
}

db::Result<std::optional<ShiftTerakhirDitutup>> ambil_shift_terakhir_ditutup(db::Executor sql,
                                                                            std::string_view id_terminal) {
  ZV_TRY(auto terakhir,
         db::read_optional<ShiftTerakhirDitutup>(sql.fetch_optional(
             "SELECT s.id_sesi, s.id_pengguna, COALESCE(u.nama_lengkap, s.id_pengguna, 'Kasir') AS nama_pengguna, "
             "IFNULL(DATE_FORMAT(s.waktu_tutup, '%Y-%m-%d %H:%i:%s'), '') AS waktu_tutup, "
             "s.nominal_ditinggalkan_laci + 0.0 AS nominal_ditinggalkan_laci, "
             "s.nominal_setor_kas_besar + 0.0 AS nominal_setor_kas_besar, s.catatan_operan, "
             "s.saldo_akhir_aktual + 0.0 AS saldo_akhir_aktual "
             "FROM sesi_kasir s LEFT JOIN pengguna u ON u.id_pengguna = s.id_pengguna "
             "WHERE s.id_terminal = ? AND s.status = 'tutup' ORDER BY s.waktu_tutup DESC, s.id_sesi DESC LIMIT 1",
             {id_terminal})));
  if (terakhir && !(terakhir->nominal_ditinggalkan_laci > 0))
    terakhir->nominal_ditinggalkan_laci = terakhir->saldo_akhir_aktual;
  return terakhir;
}

db::Result<std::optional<double>> saldo_awal_kas_laci_terpetakan(db::Executor sql) {
  return saldo_awal_dari(sql.fetch_optional(
      "SELECT sa.saldo_awal + 0.0 AS saldo_awal FROM saldo_awal_akun sa JOIN pemetaan_akun pa "
      "ON pa.kode_akun = sa.kode_akun AND pa.kunci_transaksi = 'kas_laci_kasir' "
      "WHERE sa.tahun = YEAR(CURDATE()) LIMIT 1"));
}

db::Result<std::optional<double>> saldo_awal_kas_laci_bawaan(db::Executor sql) {
  return saldo_awal_dari(sql.fetch_optional(
      "SELECT saldo_awal + 0.0 AS saldo_awal FROM saldo_awal_akun WHERE kode_akun = '111010' "
      "AND tahun = YEAR(CURDATE()) LIMIT 1"));
}

db::Result<bool> simpan_tutup_shift(db::Transaction& tx, std::int64_t id_sesi, const TutupShift& t) {
  ZV_TRY(auto r, tx->execute("UPDATE sesi_kasir SET waktu_tutup = NOW(), total_penjualan_tunai = ?, "
                            "total_penjualan_non_tunai = ?, total_pengeluaran_laci = ?, saldo_akhir_seharusnya = ?, "
                            "saldo_akhir_aktual = ?, selisih = ?, nominal_setor_kas_besar = ?, "
                            "nominal_ditinggalkan_laci = ?, status_setoran = ?, catatan = ?, status = 'tutup' "
                            "WHERE id_sesi = ? AND status = 'buka'",
                            {t.total_penjualan_tunai, t.total_penjualan_non_tunai, t.total_pengeluaran_laci,
                             t.saldo_akhir_seharusnya, t.saldo_akhir_aktual, t.selisih, t.nominal_setor_kas_besar,
                             t.nominal_ditinggalkan_laci, t.status_setoran, db::opt(t.catatan), id_sesi}));
  return r.affected_rows == 1;
}

db::Result<std::optional<model::ZReportResponse>> ambil_data_z_report(db::Executor sql, std::int64_t id_sesi) {
  return db::read_optional<model::ZReportResponse>(sql.fetch_optional(
      "SELECT s.id_sesi, s.id_terminal, s.id_pengguna, COALESCE(u.nama_lengkap, 'Kasir') AS nama_kasir, "
      "DATE_FORMAT(s.waktu_buka, '%Y-%m-%d %H:%i:%s') AS waktu_buka, "
      "DATE_FORMAT(s.waktu_tutup, '%Y-%m-%d %H:%i:%s') AS waktu_tutup, s.saldo_awal_laci + 0.0 AS saldo_awal_laci, "
      "s.total_penjualan_tunai + 0.0 AS total_penjualan_tunai, "
      "s.total_penjualan_non_tunai + 0.0 AS total_penjualan_non_tunai, "
      "s.total_pengeluaran_laci + 0.0 AS total_retur_tunai, "
      "s.saldo_akhir_seharusnya + 0.0 AS saldo_akhir_seharusnya, s.saldo_akhir_aktual + 0.0 AS saldo_akhir_aktual, "
      "s.selisih + 0.0 AS selisih, s.nominal_setor_kas_besar + 0.0 AS nominal_setor_kas_besar, "
      "s.nominal_ditinggalkan_laci + 0.0 AS nominal_ditinggalkan_laci, s.status_setoran, s.catatan_operan, "
      "s.catatan, s.status "
      "FROM sesi_kasir s LEFT JOIN pengguna u ON u.id_pengguna = s.id_pengguna WHERE s.id_sesi = ?",
      {id_sesi}));
}

// Sales returns, history and dashboard.

db::Result<std::optional<HeaderNotaReturRow>> ambil_header_nota_retur(db::Executor sql, std::string_view nomor_nota) {
  return db::read_optional<HeaderNotaReturRow>(
      sql.fetch_optional("SELECT COALESCE(status_pembayaran, 'lunas') AS status_pembayaran, "
                         "total_bruto + 0.0 AS total_bruto, pembulatan + 0.0 AS pembulatan "
                         "FROM penjualan WHERE nomor_nota = ? FOR UPDATE",
                         {nomor_nota}));
}

db::Result<std::vector<DetailNotaReturRow>> ambil_detail_nota_retur(db::Executor sql, std::string_view nomor_nota) {
  return db::read_all<DetailNotaReturRow>(sql.fetch_all(
      "SELECT d.id_obat, d.id_batch, d.jumlah + 0.0 AS jumlah_asli, "
      "COALESCE(rr.jumlah_diretur, 0.0) + 0.0 AS jumlah_diretur, d.faktor_kali, d.harga_satuan + 0.0 AS harga_satuan "
      "FROM detail_penjualan d "
      ZV_RETUR_PER_OBAT_BATCH
      "WHERE d.nomor_nota = ?",
      {nomor_nota, nomor_nota}));
}

db::Result<void> simpan_header_retur(db::Executor sql, const service::ReturPenjualanRequest& r, const HeaderRetur& h) {
  return db::discard(sql.execute(
      "INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, id_sesi, nomor_nota, id_pelanggan, total_retur, "
      "metode_pengembalian, id_pengguna, alasan) VALUES (?, NOW(), ?, ?, ?, ?, ?, ?, ?)",
      {h.nomor_retur_jual, db::opt(h.id_sesi), r.nomor_nota, db::opt(r.id_pelanggan), h.total_retur,
       r.metode_pengembalian, h.id_pengguna, r.alasan}));
}

db::Result<void> simpan_detail_retur(db::Executor sql, std::string_view nomor_retur_jual,
                                     const service::ItemReturRequest& item, std::int64_t jumlah_satuan_dasar) {
  return db::discard(sql.execute(
      "INSERT INTO detail_retur_penjualan (nomor_retur_jual, id_obat, id_satuan, id_batch, jumlah, faktor_kali, "
      "jumlah_satuan_dasar, harga_satuan, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {nomor_retur_jual, item.id_obat, item.id_satuan, item.id_batch, item.jumlah, item.faktor_kali,
       jumlah_satuan_dasar, item.harga_satuan, static_cast<double>(item.jumlah) * item.harga_satuan}));
}

db::Result<void> kurangi_piutang_pelanggan(db::Executor sql, double jumlah, std::string_view id_pelanggan) {
  return db::discard(sql.execute(
      "UPDATE pelanggan SET sisa_piutang = GREATEST(0.00, sisa_piutang - ?) WHERE id_pelanggan = ?",
      {jumlah, id_pelanggan}));
}

db::Result<std::vector<model::RiwayatPenjualanRow>> daftar_riwayat_penjualan(db::Executor sql, std::int64_t limit,
                                                                             std::int64_t offset) {
  return db::read_all<model::RiwayatPenjualanRow>(sql.fetch_all(kSqlRiwayatPenjualan, {limit, offset}));
}

db::Result<std::vector<model::ReturPenjualanRow>> daftar_retur_penjualan(db::Executor sql, std::int32_t batas) {
  return db::read_all<model::ReturPenjualanRow>(sql.fetch_all(
      "SELECT r.nomor_retur_jual, DATE_FORMAT(r.tanggal_waktu, '%Y-%m-%d %H:%i') AS tanggal_waktu, r.nomor_nota, "
      "r.total_retur + 0.0 AS total_retur, r.metode_pengembalian, r.alasan, u.nama_lengkap AS nama_petugas "
      "FROM retur_penjualan r LEFT JOIN pengguna u ON u.id_pengguna = r.id_pengguna "
      "ORDER BY r.tanggal_waktu DESC LIMIT ?",
      {batas}));
}

db::Result<std::vector<model::PenjualanHarianRow>> ambil_penjualan_harian(db::Executor sql, std::int64_t hari) {
  return db::read_all<model::PenjualanHarianRow>(sql.fetch_all(
      "SELECT DATE_FORMAT(tanggal_waktu, '%Y-%m-%d') AS tanggal, COUNT(*) AS jumlah_transaksi, "
      "SUM(total_netto + 0.0) AS total_omset FROM penjualan "
      "WHERE tanggal_waktu >= DATE_SUB(CURRENT_DATE(), INTERVAL ? DAY) AND status = 'selesai' "
      "GROUP BY DATE_FORMAT(tanggal_waktu, '%Y-%m-%d') ORDER BY tanggal ASC",
      {hari}));
}

db::Result<std::vector<model::TopObatRow>> ambil_top_obat(db::Executor sql, std::int64_t batas) {
  return db::read_all<model::TopObatRow>(sql.fetch_all(
      "SELECT dp.id_obat, COALESCE(o.nama_obat, '') AS nama_obat, "
      "SUM(dp.jumlah_satuan_dasar + 0.0) AS total_terjual, COUNT(DISTINCT dp.nomor_nota) AS jumlah_transaksi, "
      "SUM(dp.subtotal + 0.0) AS total_omset "
      "FROM detail_penjualan dp JOIN obat o ON o.id_obat = dp.id_obat "
      "JOIN penjualan p ON p.nomor_nota = dp.nomor_nota "
      "WHERE p.tanggal_waktu >= DATE_SUB(CURRENT_DATE(), INTERVAL 30 DAY) AND p.status = 'selesai' "
      "GROUP BY dp.id_obat, o.nama_obat ORDER BY total_terjual DESC LIMIT ?",
      {batas}));
}

}  // namespace zenvaro::repository

#undef ZV_RETUR_PER_OBAT_BATCH
