/*
 * Writes a drug import in multi-row statements inside the caller's transaction, after a read of
 * the keys already stored. The three inserts share one template that cuts the input into blocks;
 * each supplies a statement head, a tuple of placeholders and a lambda that appends one row's
 * values. Units are written before prices and default units, since both need unit ids: the first
 * id from the unit insert goes into daftar_satuan_sejak, which reads the ids back.
 */
#include "repository/impor_obat_repository.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "db/row_reader.hpp"
#include "util/text.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

namespace {

// "INSERT … VALUES " followed by `n` copies of the row's tuple.
std::string sql_banyak_baris(std::string_view kepala, std::string_view tuple, std::size_t n) {
  // The 2 extra bytes per row leave room for the ", " separator, so the text grows without
  // reallocating. A tuple "?" with n = 3 appends "?, ?, ?". With n = 0 only the bare head would
  // remain, but the callers' loops never produce an empty block.
  std::string s(kepala);
  s.reserve(kepala.size() + n * (tuple.size() + 2));
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ", ";
    s += tuple;
  }
  return s;
}

std::int8_t flag(bool b) { return b ? 1 : 0; }

// Runs `rows` in statements of kBarisPerPernyataan rows: `isi` appends one row's values.
// Their texts change with the count, so they stay out of the statement cache. The id
// that the first statement's first row got.
template <class T, class Isi>
db::Result<std::uint64_t> tulis_banyak(db::Transaction& tx, std::span<const T> rows, std::string_view kepala,
                                       std::string_view tuple, Isi isi) {
  // Stays 0 when `rows` is empty, as no statement runs then.
  std::uint64_t id_pertama = 0;
  std::vector<db::Param> params;
  // With 1,200 rows the blocks start at 0, 500 and 1,000 and hold 500, 500 and 200 rows.
  for (std::size_t awal = 0; awal < rows.size(); awal += kBarisPerPernyataan) {
    const auto bagian = rows.subspan(awal, std::min(kBarisPerPernyataan, rows.size() - awal));
    // Drops the previous block's values but keeps the capacity; left in place, they would
    // outnumber the placeholders of the next statement.
    params.clear();
    // `isi` must append exactly as many values as the tuple has question marks, in the same order,
    // because they are bound by position.
    for (const auto& r : bagian) isi(params, r);
    // A failing block ends the call at once. Blocks before it are already written in the
    // transaction, so the caller has to roll back to undo them.
    ZV_TRY(auto res, tx->execute_once(sql_banyak_baris(kepala, tuple, bagian.size()), params));
    // For a multi-row INSERT, MySQL reports the id generated for the first row, not the last, so
    // the first block's value is the id of rows[0].
    if (awal == 0) id_pertama = res.last_insert_id;
  }
  return id_pertama;
}

// A text column read as it is stored; a NULL or a value that is not text counts as none.
std::optional<std::string> teks_kolom(const db::Row& row, std::string_view kolom) {
  // Two layers are unwrapped: the outer result is an error when the column can't be read as text,
  // the inner optional is empty for NULL. Both end as nullopt.
  auto v = row.get<std::optional<std::string>>(kolom);
  if (!v) return std::nullopt;
  return std::move(*v);
}

}  // namespace

db::Result<model::KunciObatTerdaftar> ambil_kunci_obat_terdaftar(db::Executor sql) {
  model::KunciObatTerdaftar out;
  ZV_TRY(const auto obat, sql.fetch_all("SELECT id_obat, nama_obat FROM obat"));
  out.id.reserve(obat.size());
  out.nama.reserve(obat.size());
  for (const auto& row : obat) {
    // An id stored as " A1 " is kept as "a1", so a lookup must trim and lower its own value the
    // same way or it will miss.
    if (auto id = teks_kolom(row, "id_obat")) out.id.insert(text::lower(text::trim(*id)));
    if (auto nama = teks_kolom(row, "nama_obat")) out.nama.insert(text::lower(text::trim(*nama)));
  }
  ZV_TRY(const auto satuan, sql.fetch_all("SELECT barcode FROM satuan_obat WHERE barcode IS NOT NULL"));
  for (const auto& row : satuan) {
    auto barcode = teks_kolom(row, "barcode");
    if (!barcode) continue;
    // Barcodes keep their case, unlike ids and names. The blank ones are left out below, or an
    // empty barcode would count as one already taken.
    const auto t = text::trim(*barcode);
    if (!t.empty()) out.barcode.emplace(t);
  }
  return out;
}

db::Result<void> insert_obat_banyak(db::Transaction& tx, std::span<const model::ObatBaru> rows) {
  // Fourteen columns take 12 placeholders, as stok_sekarang and status_aktif are literals in the
  // tuple. A full block of 500 drugs therefore binds 6,000 values.
  ZV_TRY_VOID(tulis_banyak(
      tx, rows,
      "INSERT INTO obat (id_obat, nama_obat, id_kategori, id_golongan, satuan_dasar, stok_minimal, stok_sekarang, "
      "margin_jual_persen, lokasi_rak, kandungan_zat_aktif, indikasi_singkat, aturan_pakai_default, "
      "kondisi_penyimpanan, status_aktif) VALUES ",
      "(?, ?, ?, ?, ?, ?, 0.0, ?, ?, ?, ?, ?, ?, 1)", [](std::vector<db::Param>& p, const model::ObatBaru& o) {
        // The literal 0.0 takes no value, so margin_jual_persen directly follows stok_minimal here
        // although stok_sekarang stands between them in the column list.
        p.insert(p.end(), {o.id_obat, o.nama_obat, db::opt(o.id_kategori), db::opt(o.id_golongan), o.satuan_dasar,
                           o.stok_minimal, o.margin_jual_persen, db::opt(o.lokasi_rak),
                           db::opt(o.kandungan_zat_aktif), db::opt(o.indikasi_singkat),
                           db::opt(o.aturan_pakai_default), o.kondisi_penyimpanan});
      }));
  return {};
}

// Without rows the result is 0, which is no unit's id; passed on to daftar_satuan_sejak it would
// select from the start of the table.
db::Result<std::int64_t> insert_satuan_banyak(db::Transaction& tx, std::span<const model::SatuanBaru> rows) {
  ZV_TRY(const auto id, tulis_banyak(tx, rows,
                                     "INSERT INTO satuan_obat (id_obat, nama_satuan, faktor_kali, harga_beli, barcode, "
                                     "apakah_satuan_beli, apakah_satuan_jual) VALUES ",
                                     "(?, ?, ?, ?, ?, ?, ?)", [](std::vector<db::Param>& p, const model::SatuanBaru& s) {
                                       const auto& u = s.satuan;
                                       p.insert(p.end(), {s.id_obat, u.nama_satuan, u.faktor_kali, u.harga_beli,
                                                          db::opt(u.barcode), flag(u.apakah_satuan_beli),
                                                          flag(u.apakah_satuan_jual)});
                                     }));
  return static_cast<std::int64_t>(id);
}

db::Result<std::vector<model::SatuanBaruTersimpan>> daftar_satuan_sejak(db::Transaction& tx,
                                                                        std::int64_t id_satuan_awal) {
  // The ids are read back rather than computed as first id plus position, because they may have
  // gaps. id_obat comes along to tell which drug each unit belongs to.
  return db::read_all<model::SatuanBaruTersimpan>(tx->fetch_all(
      "SELECT id_satuan, id_obat FROM satuan_obat WHERE id_satuan >= ? ORDER BY id_satuan", {id_satuan_awal}));
}

db::Result<void> insert_harga_satuan_banyak(db::Transaction& tx, std::span<const model::HargaSatuanBaru> rows) {
  ZV_TRY_VOID(tulis_banyak(tx, rows,
                           "INSERT INTO harga_satuan_obat (id_satuan, id_jenis_harga, harga_jual, "
                           "diskon_maksimal_persen) VALUES ",
                           "(?, ?, ?, 0.0)", [](std::vector<db::Param>& p, const model::HargaSatuanBaru& h) {
                             p.insert(p.end(), {h.id_satuan, h.tingkat, h.harga});
                           }));
  return {};
}

// Has its own loop because the list needs a closing parenthesis after the last placeholder, which
// tulis_banyak can't add. An empty span runs no statement, so "IN ()", a syntax error, never
// arises.
db::Result<void> setel_satuan_beli_default(db::Transaction& tx, std::span<const std::int32_t> id_satuan) {
  std::vector<db::Param> params;
  for (std::size_t awal = 0; awal < id_satuan.size(); awal += kBarisPerPernyataan) {
    const auto bagian = id_satuan.subspan(awal, std::min(kBarisPerPernyataan, id_satuan.size() - awal));
    params.assign(bagian.begin(), bagian.end());
    // For three ids the text ends in "IN (?, ?, ?)". The join finds the drug from the unit, so
    // unit ids suffice. Pass one unit per drug: MySQL updates a row once per statement, and with
    // two matching units the one that wins is not defined.
    ZV_TRY_VOID(tx->execute_once(
        sql_banyak_baris("UPDATE obat o JOIN satuan_obat s ON s.id_obat = o.id_obat "
                         "SET o.id_satuan_beli_default = s.id_satuan WHERE s.id_satuan IN (",
                         "?", bagian.size()) +
            ")",
        params));
  }
  return {};
}

}  // namespace zenvaro::repository
