/*
 * Builds and runs the SQL of the drug master: the filtered list with its computed stock, the
 * units, batches and indications of listed drugs, and the writes for creating and editing them.
 * daftar_obat gives the drugs; the three list functions then take their ids and return rows tagged
 * with the drug's id for the caller to group. Functions that take a Transaction neither commit nor
 * roll back, so a drug, its units and their prices can be written as one step. Before a unit is
 * removed, hitung_referensi_satuan tells whether other rows still point to it, which decides
 * between hapus_satuan and pensiunkan_satuan.
 */
#include "repository/obat_repository.hpp"

#include <cmath>
#include <limits>

#include "db/row_reader.hpp"
#include "repository/versi_repository.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

namespace {

// The stock figure: the sum over active batches; 0 when the drug has batches but none
// active; the stored column when it never had a batch.
constexpr std::string_view kSelectObat =
    "SELECT o.id_obat AS id_obat, o.nama_obat AS nama_obat, o.id_kategori AS id_kategori, "
    "ko.nama_kategori AS nama_kategori, o.id_golongan AS id_golongan, go.nama_golongan AS nama_golongan, "
    "o.satuan_dasar AS satuan_dasar, o.stok_minimal + 0.0 AS stok_minimal, "
    "COALESCE((SELECT SUM(b.sisa_stok) FROM batch_obat b WHERE b.id_obat = o.id_obat AND b.status_batch = 'aktif'), "
    "CASE WHEN EXISTS (SELECT 1 FROM batch_obat b2 WHERE b2.id_obat = o.id_obat) THEN 0 ELSE o.stok_sekarang END) "
    "+ 0.0 AS stok_sekarang, "
    "o.margin_jual_persen + 0.0 AS margin_jual_persen, o.lokasi_rak AS lokasi_rak, "
    "o.kandungan_zat_aktif AS kandungan_zat_aktif, o.indikasi_singkat AS indikasi_singkat, "
    "o.aturan_pakai_default AS aturan_pakai_default, o.kondisi_penyimpanan AS kondisi_penyimpanan, "
    "o.status_aktif AS status_aktif "
    "FROM obat o "
    "LEFT JOIN kategori_obat ko ON o.id_kategori = ko.id_kategori "
    "LEFT JOIN golongan_obat go ON o.id_golongan = go.id_golongan "
    "WHERE 1=1";

// Each filter starts with " AND", which the "WHERE 1=1" of kSelectObat makes valid in any
// combination.
constexpr std::string_view kFilterStatus = " AND o.status_aktif = ?";
// Six placeholders: five LIKE patterns, then the barcode, which must match exactly. EXISTS is used
// instead of joins so that a drug with several matching indications or units is listed once.
constexpr std::string_view kFilterCari =
    " AND (o.nama_obat LIKE ? OR o.id_obat LIKE ? OR o.kandungan_zat_aktif LIKE ? OR o.indikasi_singkat LIKE ? "
    "OR EXISTS (SELECT 1 FROM obat_indikasi oi JOIN master_indikasi mi ON mi.id_indikasi = oi.id_indikasi "
    "WHERE oi.id_obat = o.id_obat AND mi.nama_indikasi LIKE ?) "
    "OR EXISTS (SELECT 1 FROM satuan_obat s WHERE s.id_obat = o.id_obat AND s.barcode = ?))";
constexpr std::string_view kFilterKategori = " AND o.id_kategori = ?";
constexpr std::string_view kFilterIndikasi =
    " AND EXISTS (SELECT 1 FROM obat_indikasi oi2 WHERE oi2.id_obat = o.id_obat AND oi2.id_indikasi = ?)";
// A longer result is cut after the first 1000 names.
constexpr std::string_view kUrutanObat = " ORDER BY o.nama_obat ASC LIMIT 1000";

// "(?, ?, ..., ?)" with one placeholder per id.
std::string tanda_tanya(std::size_t n) {
  // n = 3 gives "(?, ?, ?)". n = 0 gives "()", which MySQL does not accept after IN, so callers
  // need at least one id.
  std::string s = "(";
  for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  s += ')';
  return s;
}

// Gives one parameter per id, matching the placeholder count of tanda_tanya for the same list.
std::vector<db::Param> sebagai_param(std::span<const std::string> ids) {
  std::vector<db::Param> p;
  p.reserve(ids.size());
  for (const auto& id : ids) p.emplace_back(std::string_view(id));
  return p;
}

// Rows of a drug's list: each row's drug, and the row read as T.
template <class T>
db::Result<std::vector<model::BarisObat<T>>> per_obat(db::Result<std::vector<db::Row>> rows) {
  // The query's order is kept, and the first row that cannot be read fails the whole list.
  ZV_TRY(auto all, std::move(rows));
  std::vector<model::BarisObat<T>> out;
  out.reserve(all.size());
  for (auto& row : all) {
    ZV_TRY(auto id, row.get<std::string>("id_obat"));  // a copy: T may hold the column too
    ZV_TRY(auto isi, db::read_row<T>(std::move(row)));
    out.push_back({std::move(id), std::move(isi)});
  }
  return out;
}

// Truncates toward zero and clamps, because casting a double outside the integer's range is
// undefined: 12.9 gives 12, -12.9 gives -12, 1e30 gives the maximum and NaN gives 0. The upper
// literal rounds to 2^63 as a double, so the comparison must be >= for that value to be caught.
std::int64_t dalam_rentang(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

}  // namespace

// The order of the filters here is the order in which daftar_obat binds their values; change both
// together.
std::string sql_daftar_obat(const model::FilterObat& f) {
  std::string statement(kSelectObat);
  if (f.status_aktif) statement += kFilterStatus;
  if (f.q) statement += kFilterCari;
  if (f.kategori_id) statement += kFilterKategori;
  if (f.indikasi_id) statement += kFilterIndikasi;
  statement += kUrutanObat;
  return statement;
}

// The join yields one row per price tier, and MAX over CASE folds them into one row per unit. A
// unit with UMUM 1000 and GROSIR 900 gets those two prices and 0 for MITRA and KARYAWAN, so a
// missing tier reads like a price of 0.
std::string sql_satuan_obat(std::size_t n) {
  return "SELECT s.id_obat AS id_obat, s.id_satuan AS id_satuan, s.nama_satuan AS nama_satuan, "
         "s.faktor_kali AS faktor_kali, s.harga_beli + 0.0 AS harga_beli, s.barcode AS barcode, "
         "s.apakah_satuan_beli AS apakah_satuan_beli, s.apakah_satuan_jual AS apakah_satuan_jual, "
         "COALESCE(MAX(CASE WHEN h.id_jenis_harga = 'UMUM' THEN h.harga_jual END), 0) + 0.0 AS harga_umum, "
         "COALESCE(MAX(CASE WHEN h.id_jenis_harga = 'GROSIR' THEN h.harga_jual END), 0) + 0.0 AS harga_grosir, "
         "COALESCE(MAX(CASE WHEN h.id_jenis_harga = 'MITRA' THEN h.harga_jual END), 0) + 0.0 AS harga_mitra, "
         "COALESCE(MAX(CASE WHEN h.id_jenis_harga = 'KARYAWAN' THEN h.harga_jual END), 0) + 0.0 AS harga_karyawan "
         "FROM satuan_obat s LEFT JOIN harga_satuan_obat h ON s.id_satuan = h.id_satuan "
         "WHERE s.id_obat IN " + tanda_tanya(n) +
         " GROUP BY s.id_obat, s.id_satuan, s.nama_satuan, s.faktor_kali, s.harga_beli, s.barcode, "
         "s.apakah_satuan_beli, s.apakah_satuan_jual ORDER BY s.faktor_kali DESC";
}

// Earliest expiry comes first. Batches with nothing left are omitted here even while their status
// is still 'aktif'.
std::string sql_batch_aktif(std::size_t n) {
  return "SELECT b.id_obat AS id_obat, b.id_batch AS id_batch, b.nomor_batch AS nomor_batch, "
         "DATE_FORMAT(b.tanggal_kadaluarsa, '%Y-%m-%d') AS tanggal_kadaluarsa, b.sisa_stok + 0.0 AS sisa_stok, "
         "b.harga_beli_satuan_dasar + 0.0 AS harga_beli_satuan_dasar, b.margin_persen + 0.0 AS margin_persen, "
         "b.harga_jual_satuan_dasar + 0.0 AS harga_jual_satuan_dasar, b.status_batch AS status_batch "
         "FROM batch_obat b WHERE b.id_obat IN " + tanda_tanya(n) +
         " AND b.status_batch = 'aktif' AND b.sisa_stok > 0 ORDER BY b.tanggal_kadaluarsa ASC";
}

// A link to an inactive indication stays stored but is not listed.
std::string sql_indikasi_obat(std::size_t n) {
  return "SELECT oi.id_obat AS id_obat, mi.nama_indikasi AS nama_indikasi FROM master_indikasi mi "
         "JOIN obat_indikasi oi ON mi.id_indikasi = oi.id_indikasi WHERE oi.id_obat IN " + tanda_tanya(n) +
         " AND mi.status_aktif = 1 ORDER BY mi.nama_indikasi ASC";
}

db::Result<std::vector<model::ObatResponse>> daftar_obat(db::Executor sql, const model::FilterObat& f) {
  std::vector<db::Param> params;
  // Declared outside the if, so the views bound to it remain valid until the query has run.
  std::string pola;
  if (f.status_aktif) params.emplace_back(*f.status_aktif);
  if (f.q) {
    pola = "%" + std::string(*f.q) + "%";
    // Follows the placeholders of kFilterCari: the pattern five times, then the bare text for the
    // barcode. A search for "899" finds names containing it, but only a barcode that equals it.
    for (int i = 0; i < 5; ++i) params.emplace_back(std::string_view(pola));
    params.emplace_back(*f.q);
  }
  if (f.kategori_id) params.emplace_back(*f.kategori_id);
  if (f.indikasi_id) params.emplace_back(*f.indikasi_id);
  return db::read_all<model::ObatResponse>(sql.fetch_all(sql_daftar_obat(f), std::span<const db::Param>(params)));
}

db::Result<std::vector<model::BarisObat<model::SatuanObatResponse>>> daftar_satuan_obat(
    db::Executor sql, std::span<const std::string> ids) {
  // Rows are sorted by factor across all the requested drugs, so the units of different drugs may
  // be interleaved; within one drug the largest unit still comes first.
  return per_obat<model::SatuanObatResponse>(sql.fetch_all_once(sql_satuan_obat(ids.size()), sebagai_param(ids)));
}

db::Result<std::vector<model::BarisObat<model::BatchObatResponse>>> daftar_batch_aktif(
    db::Executor sql, std::span<const std::string> ids) {
  return per_obat<model::BatchObatResponse>(sql.fetch_all_once(sql_batch_aktif(ids.size()), sebagai_param(ids)));
}

db::Result<std::vector<model::BarisObat<std::string>>> daftar_indikasi_obat(db::Executor sql,
                                                                           std::span<const std::string> ids) {
  // The payload is one named column and not a row struct, so the rows are converted here instead
  // of through per_obat.
  ZV_TRY(auto rows, sql.fetch_all_once(sql_indikasi_obat(ids.size()), sebagai_param(ids)));
  std::vector<model::BarisObat<std::string>> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    ZV_TRY(auto id, row.take<std::string>("id_obat"));
    ZV_TRY(auto nama, row.take<std::string>("nama_indikasi"));
    out.push_back({std::move(id), std::move(nama)});
  }
  return out;
}

db::Result<std::optional<std::string>> cari_id_obat_dari_barcode(db::Executor sql, std::string_view code) {
  // If several units carry the barcode, the one with the lowest id_satuan decides, which keeps the
  // answer repeatable. An unknown barcode gives an empty optional, distinct from a failed query.
  auto row = sql.fetch_optional("SELECT id_obat FROM satuan_obat WHERE barcode = ? ORDER BY id_satuan LIMIT 1", {code});
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::optional<std::string>{};
  auto id = (*row)->get<std::string>("id_obat");
  if (!id) return std::unexpected(std::move(id.error()));
  return std::optional<std::string>(std::move(*id));
}

db::Result<std::int64_t> ambil_max_nomor_obat(db::Executor sql) {
  // Position 5 is the first character after "OBT-", so "OBT-0042" counts as 42. A tail that does
  // not start with a number casts to 0, and a table without such ids gives 0. The result is the
  // highest number in use, not the next one.
  auto row = sql.fetch_one(
      "SELECT IFNULL(MAX(CAST(SUBSTRING(id_obat, 5) AS SIGNED)), 0) as max_id FROM obat WHERE id_obat LIKE 'OBT-%'");
  if (!row) return std::unexpected(std::move(row.error()));
  // The value may arrive as any of several numeric types, so each is tried in turn; anything else,
  // NULL included, counts as 0.
  const db::Value* v = row->find("max_id");
  if (!v) return 0;
  if (auto i = std::get_if<std::int64_t>(v)) return *i;
  // An unsigned value above the signed maximum is clamped to it, where a plain cast would turn it
  // negative.
  if (auto u = std::get_if<std::uint64_t>(v))
    return static_cast<std::int64_t>(std::min<std::uint64_t>(*u, std::numeric_limits<std::int64_t>::max()));
  if (auto d = std::get_if<db::Decimal>(v)) {
    auto x = d->to_double();
    // A decimal that cannot be converted or does not fit gives 0, whereas the double and float
    // branches clamp.
    if (!x || std::isnan(*x) || std::abs(std::trunc(*x)) >= 9223372036854775808.0) return 0;
    return static_cast<std::int64_t>(std::trunc(*x));
  }
  if (auto d = std::get_if<double>(v)) return dalam_rentang(*d);
  if (auto f = std::get_if<float>(v)) return dalam_rentang(*f);
  return 0;
}

// A drug's key ----------------------------------------------------------------------

namespace {
// Keeps three outcomes apart: a failed query, no such drug (empty optional) and the id as stored,
// whose spelling may differ from the one asked for.
db::Result<std::optional<std::string>> id_dari(db::Result<std::optional<db::Row>> row) {
  ZV_TRY(auto found, std::move(row));
  if (!found) return std::optional<std::string>{};
  ZV_TRY(auto id, found->get<std::string>("id_obat"));
  return std::optional<std::string>{std::move(id)};
}
}  // namespace

// A plain read: the drug may still be changed by others afterwards. Use kunci_obat when the answer
// must hold until commit.
db::Result<std::optional<std::string>> cari_id_obat(db::Transaction& tx, std::string_view id_obat) {
  return id_dari(tx->fetch_optional("SELECT id_obat FROM obat WHERE id_obat = ?", {id_obat}));
}

// Locks one drug's row until the transaction ends. It is an overload of the function that locks a
// whole set of codes; that one returns a map of spellings, this one the single stored id.
db::Result<std::optional<std::string>> kunci_obat(db::Transaction& tx, std::string_view id_obat) {
  return id_dari(tx->fetch_optional("SELECT id_obat FROM obat WHERE id_obat = ? FOR UPDATE", {id_obat}));
}

// Creation, update, deactivation and reactivation -------------------------------------

namespace {
std::int8_t flag(bool b) { return b ? 1 : 0; }
}  // namespace

db::Result<void> insert_obat(db::Transaction& tx, const model::ObatBaru& o) {
  // Stock and status are literals, so twelve values fill fourteen columns. Stock starts at 0,
  // which is what kSelectObat shows until the drug gets its first batch.
  return db::discard(tx->execute(
      "INSERT INTO obat (id_obat, nama_obat, id_kategori, id_golongan, satuan_dasar, stok_minimal, stok_sekarang, "
      "margin_jual_persen, lokasi_rak, kandungan_zat_aktif, indikasi_singkat, aturan_pakai_default, "
      "kondisi_penyimpanan, status_aktif) VALUES (?, ?, ?, ?, ?, ?, 0.0, ?, ?, ?, ?, ?, ?, 1)",
      {o.id_obat, o.nama_obat, db::opt(o.id_kategori), db::opt(o.id_golongan), o.satuan_dasar, o.stok_minimal,
       o.margin_jual_persen, db::opt(o.lokasi_rak), db::opt(o.kandungan_zat_aktif), db::opt(o.indikasi_singkat),
       db::opt(o.aturan_pakai_default), o.kondisi_penyimpanan}));
}

db::Result<void> update_obat_row(db::Transaction& tx, std::string_view id_obat, const model::PerubahanObat& o) {
  // Two rules apply. Columns under COALESCE keep their stored value when the field is absent, so
  // this statement cannot set them back to NULL. The shelf, active substance, short indication and
  // default directions are written as given, so leaving one out clears it. The stock column is not
  // touched here.
  return db::discard(tx->execute(
      "UPDATE obat SET nama_obat = ?, id_kategori = COALESCE(?, id_kategori), id_golongan = COALESCE(?, id_golongan), "
      "satuan_dasar = COALESCE(?, satuan_dasar), lokasi_rak = ?, kandungan_zat_aktif = ?, indikasi_singkat = ?, "
      "stok_minimal = COALESCE(?, stok_minimal), margin_jual_persen = COALESCE(?, margin_jual_persen), "
      "aturan_pakai_default = ?, kondisi_penyimpanan = COALESCE(?, kondisi_penyimpanan), "
      "status_aktif = COALESCE(?, status_aktif), id_satuan_beli_default = COALESCE(?, id_satuan_beli_default) "
      "WHERE id_obat = ?",
      {o.nama_obat, db::opt(o.id_kategori), db::opt(o.id_golongan), db::opt(o.satuan_dasar), db::opt(o.lokasi_rak),
       db::opt(o.kandungan_zat_aktif), db::opt(o.indikasi_singkat), db::opt(o.stok_minimal),
       db::opt(o.margin_jual_persen), db::opt(o.aturan_pakai_default), db::opt(o.kondisi_penyimpanan),
       db::opt(o.status_aktif), db::opt(o.id_satuan_beli_default), id_obat}));
}

db::Result<std::uint64_t> ubah_status_aktif_obat(db::Executor sql, std::string_view id_obat, std::int8_t status) {
  // The count lets the caller notice an id without a row. Whether a drug that already has this
  // status is counted depends on whether the connection reports found or changed rows.
  ZV_TRY(auto res, sql.execute("UPDATE obat SET status_aktif = ? WHERE id_obat = ?", {status, id_obat}));
  return res.affected_rows;
}

db::Result<std::vector<std::int32_t>> daftar_link_indikasi(db::Transaction& tx, std::string_view id_obat) {
  // No order is requested, so compare the result as a set.
  ZV_TRY(auto rows, tx->fetch_all("SELECT id_indikasi FROM obat_indikasi WHERE id_obat = ?", {id_obat}));
  std::vector<std::int32_t> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    ZV_TRY(auto id, row.get<std::int32_t>("id_indikasi"));
    out.push_back(id);
  }
  return out;
}

db::Result<void> tambah_link_indikasi(db::Transaction& tx, std::string_view id_obat, std::int32_t id_indikasi) {
  // With IGNORE, a pair that collides with a unique key is skipped instead of failing the
  // operation. It also turns other row errors, such as a missing foreign key parent, into
  // warnings.
  return db::discard(
      tx->execute("INSERT IGNORE INTO obat_indikasi (id_obat, id_indikasi) VALUES (?, ?)", {id_obat, id_indikasi}));
}

db::Result<void> hapus_link_indikasi(db::Transaction& tx, std::string_view id_obat, std::int32_t id_indikasi) {
  // Removing a link that does not exist succeeds and changes nothing.
  return db::discard(
      tx->execute("DELETE FROM obat_indikasi WHERE id_obat = ? AND id_indikasi = ?", {id_obat, id_indikasi}));
}

db::Result<std::int32_t> insert_satuan(db::Transaction& tx, std::string_view id_obat, const model::SatuanTulis& s) {
  // The returned id is what insert_harga_satuan needs, so the unit is written before its prices.
  // The key is narrowed to 32 bits, the type used for id_satuan throughout.
  ZV_TRY(auto res, tx->execute(
                       "INSERT INTO satuan_obat (id_obat, nama_satuan, faktor_kali, harga_beli, barcode, "
                       "apakah_satuan_beli, apakah_satuan_jual) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       {id_obat, s.nama_satuan, s.faktor_kali, s.harga_beli, db::opt(s.barcode),
                        flag(s.apakah_satuan_beli), flag(s.apakah_satuan_jual)}));
  return static_cast<std::int32_t>(res.last_insert_id);
}

db::Result<void> update_satuan(db::Transaction& tx, std::int32_t id_satuan, std::string_view id_obat,
                               const model::SatuanTulis& s) {
  // Matching on id_obat as well keeps a unit id of another drug from being changed. Such a
  // mismatch updates nothing and is not reported; satuan_milik_obat can test for it beforehand.
  return db::discard(tx->execute(
      "UPDATE satuan_obat SET nama_satuan = ?, faktor_kali = ?, harga_beli = ?, barcode = ?, apakah_satuan_beli = ?, "
      "apakah_satuan_jual = ? WHERE id_satuan = ? AND id_obat = ?",
      {s.nama_satuan, s.faktor_kali, s.harga_beli, db::opt(s.barcode), flag(s.apakah_satuan_beli),
       flag(s.apakah_satuan_jual), id_satuan, id_obat}));
}

db::Result<void> insert_harga_satuan(db::Transaction& tx, std::int32_t id_satuan, std::string_view tingkat,
                                     double harga) {
  // For tiers the unit does not have yet; the maximum discount starts at 0. Use
  // upsert_harga_satuan where the tier may exist.
  return db::discard(tx->execute(
      "INSERT INTO harga_satuan_obat (id_satuan, id_jenis_harga, harga_jual, diskon_maksimal_persen) "
      "VALUES (?, ?, ?, 0.0)",
      {id_satuan, tingkat, harga}));
}

db::Result<void> upsert_harga_satuan(db::Transaction& tx, std::int32_t id_satuan, std::string_view tingkat,
                                     double harga) {
  // For an existing tier only the price changes: a stored 1000 with a 5 percent maximum discount,
  // given 1200, becomes 1200 and still allows 5 percent.
  return db::discard(tx->execute(
      "INSERT INTO harga_satuan_obat (id_satuan, id_jenis_harga, harga_jual, diskon_maksimal_persen) "
      "VALUES (?, ?, ?, 0.0) ON DUPLICATE KEY UPDATE harga_jual = VALUES(harga_jual)",
      {id_satuan, tingkat, harga}));
}

db::Result<std::vector<model::SatuanTersimpan>> kunci_satuan_obat(db::Transaction& tx, std::string_view id_obat) {
  // Locks all units of the drug, including those no longer bought or sold. The names come back in
  // upper case, so callers can match them without regard to letter case.
  return db::read_all<model::SatuanTersimpan>(tx->fetch_all(
      "SELECT id_satuan, UPPER(nama_satuan) AS nama_upper FROM satuan_obat WHERE id_obat = ? ORDER BY id_satuan "
      "FOR UPDATE",
      {id_obat}));
}

db::Result<bool> satuan_milik_obat(db::Transaction& tx, std::int32_t id_satuan, std::string_view id_obat) {
  ZV_TRY(auto row, tx->fetch_optional("SELECT id_satuan FROM satuan_obat WHERE id_satuan = ? AND id_obat = ? FOR UPDATE",
                                      {id_satuan, id_obat}));
  // A unit that is missing or belongs to another drug returns here, before naikkan_versi_satuan is
  // reached; a failure of that call fails the whole check.
  if (!row) return false;
  ZV_TRY_VOID(naikkan_versi_satuan(tx, id_satuan));
  return true;
}

db::Result<std::int64_t> hitung_referensi_satuan(db::Transaction& tx, std::int32_t id_satuan) {
  // Adds the references from six tables: two sales lines and one drug using it as default purchase
  // unit give 3, and 0 means none of them uses the unit. Each subquery carries its own lock clause
  // because MySQL does not extend an outer one to nested selects. The same id is bound once per
  // subquery.
  ZV_TRY(auto row, tx->fetch_one(
                       "SELECT (SELECT COUNT(1) FROM detail_penjualan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
                       "(SELECT COUNT(1) FROM detail_penerimaan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
                       "(SELECT COUNT(1) FROM detail_surat_pesanan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
                       "(SELECT COUNT(1) FROM detail_retur_penjualan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
                       "(SELECT COUNT(1) FROM detail_retur_penerimaan WHERE id_satuan = ? LOCK IN SHARE MODE) + "
                       "(SELECT COUNT(1) FROM obat WHERE id_satuan_beli_default = ? LOCK IN SHARE MODE) AS cnt",
                       {id_satuan, id_satuan, id_satuan, id_satuan, id_satuan, id_satuan}));
  return row.get<std::int64_t>("cnt");
}

db::Result<void> pensiunkan_satuan(db::Transaction& tx, std::string_view id_obat, std::int32_t id_satuan) {
  // For a unit that other rows still refer to: the row stays so their ids keep resolving, but it
  // is no longer marked for buying or selling.
  ZV_TRY_VOID(tx->execute("UPDATE satuan_obat SET apakah_satuan_jual = 0, apakah_satuan_beli = 0 WHERE id_satuan = ?",
                          {id_satuan}));
  // Clears the drug's default purchase unit only if it is this one; another default is left alone.
  return db::discard(tx->execute(
      "UPDATE obat SET id_satuan_beli_default = NULL WHERE id_obat = ? AND id_satuan_beli_default = ?",
      {id_obat, id_satuan}));
}

db::Result<std::vector<std::string>> daftar_tingkat_harga(db::Transaction& tx, std::int32_t id_satuan) {
  // Returns the tiers stored for the unit, so a caller can find those to drop with
  // hapus_harga_satuan.
  ZV_TRY(auto rows, tx->fetch_all("SELECT id_jenis_harga FROM harga_satuan_obat WHERE id_satuan = ?", {id_satuan}));
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    ZV_TRY(auto t, row.get<std::string>("id_jenis_harga"));
    out.push_back(std::move(t));
  }
  return out;
}

db::Result<void> hapus_harga_satuan(db::Transaction& tx, std::int32_t id_satuan, std::string_view tingkat) {
  return db::discard(tx->execute("DELETE FROM harga_satuan_obat WHERE id_satuan = ? AND id_jenis_harga = ?",
                                 {id_satuan, tingkat}));
}

db::Result<void> hapus_satuan(db::Transaction& tx, std::int32_t id_satuan) {
  // Checks no references itself; take the count from hitung_referensi_satuan in the same
  // transaction first.
  return db::discard(tx->execute("DELETE FROM satuan_obat WHERE id_satuan = ?", {id_satuan}));
}

namespace {
// Shared by the plain and the locking lookup. An empty optional means that the unit does not exist
// or belongs to another drug; a failed query stays an error.
db::Result<std::optional<std::int32_t>> faktor_dari(db::Result<std::optional<db::Row>> row) {
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::optional<std::int32_t>{};
  auto f = (*row)->get<std::int32_t>("faktor_kali");
  if (!f) return std::unexpected(std::move(f.error()));
  return std::optional<std::int32_t>{*f};
}
}  // namespace

db::Result<std::optional<std::int32_t>> ambil_faktor_kali(db::Executor sql, std::int32_t id_satuan,
                                                          std::string_view id_obat) {
  // Reads without a lock, so the factor may change afterwards; it suits display or a first check.
  return faktor_dari(sql.fetch_optional("SELECT faktor_kali FROM satuan_obat WHERE id_satuan = ? AND id_obat = ? LIMIT 1",
                                        {id_satuan, id_obat}));
}

db::Result<std::optional<std::int32_t>> ambil_faktor_kali_dipakai(db::Transaction& tx, std::int32_t id_satuan,
                                                                  std::string_view id_obat) {
  // The lock keeps the factor from changing until the transaction ends, so quantities converted
  // with it stay consistent with the stored unit.
  ZV_TRY(auto faktor, faktor_dari(tx->fetch_optional(
                          "SELECT faktor_kali FROM satuan_obat WHERE id_satuan = ? AND id_obat = ? LIMIT 1 FOR UPDATE",
                          {id_satuan, id_obat})));
  // Runs only for a unit that was found, and its failure is returned in place of the factor.
  if (faktor) ZV_TRY_VOID(naikkan_versi_satuan(tx, id_satuan));
  return faktor;
}

}  // namespace zenvaro::repository
