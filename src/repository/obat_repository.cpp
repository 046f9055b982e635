#include "repository/obat_repository.hpp"

#include "db/row_reader.hpp"

namespace zenvaro::repository {

namespace {
std::int8_t flag(bool b) { return b ? 1 : 0; }
}  // namespace

db::Result<void> insert_obat(db::Executor sql, const ObatBaru& o) {
  return db::discard(sql.execute(
      "INSERT INTO obat (id_obat, nama_obat, id_kategori, id_golongan, satuan_dasar, stok_minimal, stok_sekarang, "
      "margin_jual_persen, lokasi_rak, kandungan_zat_aktif, indikasi_singkat, aturan_pakai_default, "
      "kondisi_penyimpanan, status_aktif) VALUES (?, ?, ?, ?, ?, ?, 0.0, ?, ?, ?, ?, ?, ?, 1)",
      {o.id_obat, o.nama_obat, db::opt(o.id_kategori), db::opt(o.id_golongan), o.satuan_dasar, o.stok_minimal,
       o.margin_jual_persen, db::opt(o.lokasi_rak), db::opt(o.kandungan_zat_aktif), db::opt(o.indikasi_singkat),
       db::opt(o.aturan_pakai_default), o.kondisi_penyimpanan}));
}

db::Result<std::uint64_t> update_obat_row(db::Executor sql, std::string_view id_obat, std::string_view nama_obat,
                                          const service::UpdateObatRequest& r) {
  auto res = sql.execute(
      "UPDATE obat SET nama_obat = ?, id_kategori = COALESCE(?, id_kategori), id_golongan = COALESCE(?, id_golongan), "
      "satuan_dasar = COALESCE(?, satuan_dasar), lokasi_rak = ?, kandungan_zat_aktif = ?, indikasi_singkat = ?, "
      "stok_minimal = COALESCE(?, stok_minimal), margin_jual_persen = COALESCE(?, margin_jual_persen), "
      "aturan_pakai_default = ?, kondisi_penyimpanan = COALESCE(?, kondisi_penyimpanan), "
      "status_aktif = COALESCE(?, status_aktif), id_satuan_beli_default = COALESCE(?, id_satuan_beli_default) "
      "WHERE id_obat = ?",
      {nama_obat, db::opt(r.id_kategori), db::opt(r.id_golongan), db::opt(r.satuan_dasar), db::opt(r.lokasi_rak),
       db::opt(r.kandungan_zat_aktif), db::opt(r.indikasi_singkat), db::opt(r.stok_minimal),
       db::opt(r.margin_jual_persen), db::opt(r.aturan_pakai_default), db::opt(r.kondisi_penyimpanan),
       db::opt(r.status_aktif), db::opt(r.id_satuan_beli_default), id_obat});
  if (!res) return std::unexpected(std::move(res.error()));
  return res->affected_rows;
}

db::Result<std::uint64_t> ubah_status_aktif_obat(db::Executor sql, std::string_view id_obat, std::int8_t status) {
  auto res = sql.execute("UPDATE obat SET status_aktif = ? WHERE id_obat = ?", {status, id_obat});
  if (!res) return std::unexpected(std::move(res.error()));
  return res->affected_rows;
}

db::Result<void> tambah_link_indikasi(db::Executor sql, std::string_view id_obat, std::int32_t id_indikasi) {
  return db::discard(
      sql.execute("INSERT IGNORE INTO obat_indikasi (id_obat, id_indikasi) VALUES (?, ?)", {id_obat, id_indikasi}));
}

db::Result<void> hapus_link_indikasi(db::Executor sql, std::string_view id_obat) {
  return db::discard(sql.execute("DELETE FROM obat_indikasi WHERE id_obat = ?", {id_obat}));
}

db::Result<std::int32_t> insert_satuan(db::Executor sql, std::string_view id_obat, const SatuanTulis& s) {
  auto res = sql.execute(
      "INSERT INTO satuan_obat (id_obat, nama_satuan, faktor_kali, harga_beli, barcode, apakah_satuan_beli, "
      "apakah_satuan_jual) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {id_obat, s.nama_satuan, s.faktor_kali, s.harga_beli, db::opt(s.barcode), flag(s.apakah_satuan_beli),
       flag(s.apakah_satuan_jual)});
  if (!res) return std::unexpected(std::move(res.error()));
  return static_cast<std::int32_t>(res->last_insert_id);
}

db::Result<void> update_satuan(db::Executor sql, std::int32_t id_satuan, std::string_view id_obat,
                               const SatuanTulis& s) {
  return db::discard(sql.execute(
      "UPDATE satuan_obat SET nama_satuan = ?, faktor_kali = ?, harga_beli = ?, barcode = ?, apakah_satuan_beli = ?, "
      "apakah_satuan_jual = ? WHERE id_satuan = ? AND id_obat = ?",
      {s.nama_satuan, s.faktor_kali, s.harga_beli, db::opt(s.barcode), flag(s.apakah_satuan_beli),
       flag(s.apakah_satuan_jual), id_satuan, id_obat}));
}

db::Result<void> insert_harga_satuan(db::Executor sql, std::int32_t id_satuan, std::string_view tingkat,
                                     double harga) {
  return db::discard(sql.execute(
      "INSERT INTO harga_satuan_obat (id_satuan, id_jenis_harga, harga_jual, diskon_maksimal_persen) "
      "VALUES (?, ?, ?, 0.0)",
      {id_satuan, tingkat, harga}));
}

db::Result<void> upsert_harga_satuan(db::Executor sql, std::int32_t id_satuan, std::string_view tingkat,
                                     double harga) {
  return db::discard(sql.execute(
      "INSERT INTO harga_satuan_obat (id_satuan, id_jenis_harga, harga_jual, diskon_maksimal_persen) "
      "VALUES (?, ?, ?, 0.0) ON DUPLICATE KEY UPDATE harga_jual = VALUES(harga_jual)",
      {id_satuan, tingkat, harga}));
}

db::Result<std::vector<SatuanTersimpan>> kunci_satuan_obat(db::Executor sql, std::string_view id_obat) {
  return db::read_all<SatuanTersimpan>(sql.fetch_all(
      "SELECT id_satuan, UPPER(nama_satuan) AS nama_upper FROM satuan_obat WHERE id_obat = ? ORDER BY id_satuan "
      "FOR UPDATE",
      {id_obat}));
}

db::Result<bool> satuan_milik_obat(db::Executor sql, std::int32_t id_satuan, std::string_view id_obat) {
  auto row = sql.fetch_optional(
      "SELECT id_satuan FROM satuan_obat WHERE id_satuan = ? AND id_obat = ? LOCK IN SHARE MODE", {id_satuan, id_obat});
  if (!row) return std::unexpected(std::move(row.error()));
  return row->has_value();
}

db::Result<std::int64_t> hitung_referensi_satuan(db::Executor sql, std::int32_t id_satuan) {
  auto row = sql.fetch_one(
      "SELECT (SELECT COUNT(1) FROM detail_penjualan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
      "(SELECT COUNT(1) FROM detail_penerimaan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
      "(SELECT COUNT(1) FROM detail_surat_pesanan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
      "(SELECT COUNT(1) FROM detail_retur_penjualan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
      "(SELECT COUNT(1) FROM detail_retur_penerimaan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
      "(SELECT COUNT(1) FROM obat WHERE id_satuan_beli_default = ? LOCK IN SHARE MODE) AS cnt",
      {id_satuan, id_satuan, id_satuan, id_satuan, id_satuan, id_satuan});
  if (!row) return std::unexpected(std::move(row.error()));
  return row->get<std::int64_t>("cnt");
}

db::Result<void> pensiunkan_satuan(db::Executor sql, std::string_view id_obat, std::int32_t id_satuan) {
  if (auto r = sql.execute("UPDATE satuan_obat SET apakah_satuan_jual = 0, apakah_satuan_beli = 0 WHERE id_satuan = ?",
                           {id_satuan});
      !r)
    return std::unexpected(std::move(r.error()));
  return db::discard(sql.execute(
      "UPDATE obat SET id_satuan_beli_default = NULL WHERE id_obat = ? AND id_satuan_beli_default = ?",
      {id_obat, id_satuan}));
}

db::Result<void> hapus_satuan(db::Executor sql, std::int32_t id_satuan) {
  if (auto r = sql.execute("DELETE FROM harga_satuan_obat WHERE id_satuan = ?", {id_satuan}); !r)
    return std::unexpected(std::move(r.error()));
  return db::discard(sql.execute("DELETE FROM satuan_obat WHERE id_satuan = ?", {id_satuan}));
}

}  // namespace zenvaro::repository
