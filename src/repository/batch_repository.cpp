/*
 * Holds the SQL that locks, changes and lists drug stock, which is stored twice: per batch in
 * sisa_stok and per drug in stok_sekarang. A change starts with kunci_stok, goes on with one of
 * the batch updates and a matching update of the drug's total, and writes its card row with
 * catat_kartu_stok, which copies the balance from the stored row. No function updates both tables,
 * so the caller must combine them in one transaction. The list queries at the end take a plain
 * executor and lock nothing.
 */
#include "repository/batch_repository.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

namespace {

// The shared column list keeps both locking reads in step with the fields of BatchTerkunci. It
// ends in a space so that a WHERE can follow directly.
constexpr std::string_view kKolomTerkunci =
    "SELECT id_batch, id_obat, sisa_stok, status_batch, status_aktif, harga_beli_satuan_dasar FROM batch_obat ";

std::string tanda_tanya(std::size_t n) {
  // Three gives "?, ?, ?" and zero gives an empty string; IN () is not valid in MySQL, so callers
  // rule out empty lists first.
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

template <class T>
std::vector<T> unik(std::span<const T> xs) {
  std::vector<T> out(xs.begin(), xs.end());
  // std::unique removes only neighbouring duplicates, hence the sort: {7, 3, 7} becomes {3, 7, 7}
  // and then {3, 7}.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

db::Result<std::vector<model::BatchTerkunci>> kunci_stok(db::Transaction& tx, std::span<const std::string> id_obat,
                                                         std::span<const std::int32_t> id_batch) {
  // One statement per table: InnoDB walks the primary key upwards, so every caller takes
  // the rows of a table in the same order.
  const auto obat = unik(id_obat);
  // Drugs are locked before batches. Two callers that share a drug therefore meet at its row,
  // before either holds a batch the other needs.
  if (!obat.empty()) {
    std::vector<db::Param> params(obat.begin(), obat.end());
    const auto sql =
        fmt::format("SELECT id_obat FROM obat WHERE id_obat IN ({}) ORDER BY id_obat FOR UPDATE", tanda_tanya(obat.size()));
    // The rows themselves are dropped; the query runs for its locks.
    ZV_TRY_VOID(tx->fetch_all(sql, std::span<const db::Param>(params)));
  }
  const auto batch = unik(id_batch);
  // Having no batches is a valid call: the drug rows stay locked and the result is empty.
  if (batch.empty()) return std::vector<model::BatchTerkunci>{};
  std::vector<db::Param> params(batch.begin(), batch.end());
  const auto sql = fmt::format("{}WHERE id_batch IN ({}) ORDER BY id_batch FOR UPDATE", kKolomTerkunci,
                               tanda_tanya(batch.size()));
  return db::read_all<model::BatchTerkunci>(tx->fetch_all(sql, std::span<const db::Param>(params)));
}

db::Result<std::optional<model::BatchTerkunci>> baca_batch_terkunci(db::Transaction& tx, std::int32_t id_batch) {
  // Built once, on the first call, and reused afterwards.
  static const std::string sql = std::string(kKolomTerkunci) + "WHERE id_batch = ? FOR UPDATE";
  return db::read_optional<model::BatchTerkunci>(tx->fetch_optional(sql, {id_batch}));
}

db::Result<std::optional<std::string>> id_obat_batch(db::Transaction& tx, std::int32_t id_batch) {
  ZV_TRY(auto row, tx->fetch_optional("SELECT id_obat FROM batch_obat WHERE id_batch = ?", {id_batch}));
  // A missing batch is an empty optional, not an error.
  if (!row) return std::optional<std::string>{};
  ZV_TRY(auto id, row->get<std::string>("id_obat"));
  return std::optional<std::string>{std::move(id)};
}

db::Result<bool> catat_kartu_stok(db::Transaction& tx, const model::KartuStokBaru& k) {
  // INSERT ... SELECT reads its source row with a lock, so the balance is the latest one.
  const std::string_view sql =
      k.saldo_dari_batch
          ? "INSERT INTO kartu_stok (id_obat, id_batch, tanggal_waktu, jenis_mutasi, nomor_referensi, masuk, keluar, "
            "saldo_akhir, keterangan, id_pengguna) SELECT ?, ?, NOW(), ?, ?, ?, ?, b.sisa_stok, ?, ? "
            "FROM batch_obat b WHERE b.id_batch = ?"
          : "INSERT INTO kartu_stok (id_obat, id_batch, tanggal_waktu, jenis_mutasi, nomor_referensi, masuk, keluar, "
            "saldo_akhir, keterangan, id_pengguna) SELECT ?, ?, NOW(), ?, ?, ?, ?, o.stok_sekarang, ?, ? "
            "FROM obat o WHERE o.id_obat = ?";
  // The last placeholder compares with id_batch in one statement and with id_obat in the other, so
  // this choice must follow the same flag as the choice of sql. The eight values before it are the
  // same for both.
  const db::Param sumber = k.saldo_dari_batch ? db::Param(k.id_batch) : db::Param(k.id_obat);
  // The balance is whatever the source row holds now, so the stock update has to run first if the
  // card is to show the result. With 10 in stock and 3 going out, the update leaves 7, and the
  // card then records keluar 3 and saldo_akhir 7.
  ZV_TRY(auto r, tx->execute(sql, {k.id_obat, k.id_batch, k.jenis_mutasi, k.nomor_referensi, k.masuk, k.keluar,
                                   k.keterangan, k.id_pengguna, sumber}));
  // No source row means that the SELECT yields nothing, so zero rows are inserted and the result
  // is false.
  return r.affected_rows == 1;
}

db::Result<bool> kurangi_sisa_batch_aktif(db::Transaction& tx, std::int32_t id_batch, double jumlah) {
  // The test and the subtraction are one statement, so the quantity cannot change between them.
  // From 5, taking 3 leaves 2; taking 6 matches no row and leaves 5.
  ZV_TRY(auto r, tx->execute("UPDATE batch_obat SET sisa_stok = sisa_stok - ? "
                             "WHERE id_batch = ? AND status_batch = 'aktif' AND sisa_stok >= ?",
                             {jumlah, id_batch, jumlah}));
  // False does not say whether the batch was missing, not active or too low in stock.
  return r.affected_rows == 1;
}

db::Result<void> tambah_sisa_batch(db::Transaction& tx, std::int32_t id_batch, double jumlah,
                                   const std::optional<model::HargaBatch>& harga, bool aktifkan) {
  std::string sql = "UPDATE batch_obat SET sisa_stok = sisa_stok + ?";
  // Parameters must be appended in the order in which their placeholders enter the text: the
  // quantity, then the three price values if given, and the batch id last. aktifkan adds only
  // literals and so no parameter.
  std::vector<db::Param> params{jumlah};
  if (harga) {
    sql += ", harga_beli_satuan_dasar = ?, margin_persen = ?, harga_jual_satuan_dasar = ?";
    params.insert(params.end(), {harga->harga_beli_satuan_dasar, harga->margin_persen, harga->harga_jual_satuan_dasar});
  }
  if (aktifkan) sql += ", status_batch = 'aktif', status_aktif = 1";
  sql += " WHERE id_batch = ?";
  params.emplace_back(id_batch);
  return db::discard(tx->execute(sql, std::span<const db::Param>(params)));
}

db::Result<void> setel_sisa_batch(db::Transaction& tx, std::int32_t id_batch, double sisa_stok) {
  // Overwrites the quantity, whatever it was. The drug's stok_sekarang stays as it is until
  // ubah_stok_obat or hitung_ulang_stok_obat is called.
  return db::discard(tx->execute("UPDATE batch_obat SET sisa_stok = ? WHERE id_batch = ?", {sisa_stok, id_batch}));
}

db::Result<void> setel_status_batch(db::Transaction& tx, std::int32_t id_batch, std::string_view status_batch) {
  // Moving a batch into or out of 'aktif' changes whether hitung_ulang_stok_obat counts it, so the
  // drug's total needs an update as well.
  return db::discard(
      tx->execute("UPDATE batch_obat SET status_batch = ? WHERE id_batch = ?", {status_batch, id_batch}));
}

db::Result<void> ubah_stok_obat(db::Transaction& tx, std::string_view id_obat, double jumlah) {
  // There is no lower limit here: a large enough negative jumlah takes the total below zero.
  return db::discard(
      tx->execute("UPDATE obat SET stok_sekarang = stok_sekarang + ? WHERE id_obat = ?", {jumlah, id_obat}));
}

db::Result<void> kurangi_stok_obat_berbatas(db::Transaction& tx, std::string_view id_obat, double jumlah) {
  // Taking 5 from 2 stores 0, not -3. The part cut off is not kept anywhere, so adding 5 back
  // later gives 5 and not 2.
  return db::discard(tx->execute("UPDATE obat SET stok_sekarang = GREATEST(0, stok_sekarang - ?) WHERE id_obat = ?",
                                 {jumlah, id_obat}));
}

db::Result<void> hitung_ulang_stok_obat(db::Transaction& tx, std::string_view id_obat) {
  // Every writer of the drug's batches holds the drug's row, which the caller has
  // locked: the subquery reads their latest quantities.
  return db::discard(tx->execute("UPDATE obat SET stok_sekarang = (SELECT IFNULL(SUM(b.sisa_stok), 0) FROM batch_obat b "
                                 "WHERE b.id_obat = ? AND b.status_batch = 'aktif' AND b.status_aktif = 1) WHERE id_obat = ?",
                                 {id_obat, id_obat}));
}

db::Result<std::int32_t> buat_batch(db::Transaction& tx, const model::BatchBaru& b) {
  // The quantity starts at 0 and no price is set; tambah_sisa_batch can supply both, so that the
  // stock arrives by the same path as for an existing batch.
  ZV_TRY(auto r, tx->execute("INSERT INTO batch_obat (id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, "
                             "nomor_faktur_penerimaan, status_aktif, status_batch) VALUES (?, ?, ?, 0, ?, 1, 'aktif')",
                             {b.id_obat, b.nomor_batch, b.tanggal_kadaluarsa, db::opt(b.nomor_faktur_penerimaan)}));
  return static_cast<std::int32_t>(r.last_insert_id);
}

db::Result<std::optional<std::int32_t>> cari_batch_bernomor(db::Transaction& tx, std::string_view id_obat,
                                                            std::string_view nomor_batch) {
  // If several batches carry the number, the lowest id wins. With the drug's row locked
  // beforehand, two receipts for the same new number cannot both find nothing and each create a
  // batch.
  ZV_TRY(auto row, tx->fetch_optional("SELECT id_batch FROM batch_obat WHERE id_obat = ? AND nomor_batch = ? "
                                      "ORDER BY id_batch LIMIT 1 FOR UPDATE",
                                      {id_obat, nomor_batch}));
  if (!row) return std::optional<std::int32_t>{};
  ZV_TRY(auto id, row->get<std::int32_t>("id_batch"));
  return std::optional<std::int32_t>{id};
}

db::Result<void> simpan_detail_opname(db::Transaction& tx, const model::DetailOpnameBaru& d) {
  // The differences are stored as the caller worked them out; nothing is calculated or checked
  // against the stock here.
  return db::discard(tx->execute(
      "INSERT INTO detail_stok_opname (nomor_opname, id_obat, id_batch, stok_sistem, stok_fisik, selisih, "
      "harga_beli_satuan_dasar, selisih_nominal, catatan) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {d.nomor_opname, d.id_obat, d.id_batch, d.stok_sistem, d.stok_fisik, d.selisih, d.harga_beli_satuan_dasar,
       d.selisih_nominal, db::opt(d.catatan)}));
}

db::Result<void> simpan_header_opname(db::Transaction& tx, std::string_view nomor_opname, std::string_view id_pengguna,
                                      double total_selisih_nominal, const std::optional<std::string>& keterangan) {
  // The header is written as 'disetujui' from the start, with the database's time.
  return db::discard(tx->execute(
      "INSERT INTO stok_opname (nomor_opname, tanggal_waktu, id_pengguna, total_selisih_nominal, keterangan, status) "
      "VALUES (?, NOW(), ?, ?, ?, 'disetujui')",
      {nomor_opname, id_pengguna, total_selisih_nominal, db::opt(keterangan)}));
}

db::Result<bool> pengguna_ada(db::Transaction& tx, std::string_view id_pengguna) {
  // Only the presence of a row counts. status_aktif is not tested, so an inactive user is found
  // too.
  ZV_TRY(auto row, tx->fetch_optional("SELECT 1 AS ada FROM pengguna WHERE id_pengguna = ?", {id_pengguna}));
  return row.has_value();
}

// Lists --------------------------------------------------------------------------

db::Result<std::vector<model::KartuStokRow>> ambil_kartu_stok(db::Executor sql, std::string_view id_obat) {
  // The LEFT JOIN keeps card rows without a matching batch, with nomor_batch NULL. Sorting by
  // id_kartu also orders movements within the same minute, which the formatted time cannot tell
  // apart.
  return db::read_all<model::KartuStokRow>(sql.fetch_all(
      "SELECT k.id_kartu, k.id_obat, o.nama_obat, b.nomor_batch, "
      "DATE_FORMAT(k.tanggal_waktu, '%Y-%m-%d %H:%i') AS tanggal_waktu, k.jenis_mutasi, k.nomor_referensi, "
      "k.masuk + 0.0 AS masuk, k.keluar + 0.0 AS keluar, k.saldo_akhir + 0.0 AS saldo_akhir, k.keterangan, "
      "k.id_pengguna FROM kartu_stok k JOIN obat o ON o.id_obat = k.id_obat "
      "LEFT JOIN batch_obat b ON b.id_batch = k.id_batch WHERE k.id_obat = ? ORDER BY k.id_kartu DESC LIMIT 100",
      {id_obat}));
}

db::Result<std::vector<model::StokMenipisRow>> daftar_stok_menipis(db::Executor sql) {
  // Stock equal to the minimum is included: with a minimum of 10, a drug at 10 is listed and one
  // at 11 is not.
  return db::read_all<model::StokMenipisRow>(
      sql.fetch_all("SELECT id_obat, nama_obat, stok_sekarang + 0.0 AS stok_sekarang, "
                    "stok_minimal + 0.0 AS stok_minimal, satuan_dasar FROM obat "
                    "WHERE status_aktif = 1 AND stok_sekarang <= stok_minimal ORDER BY stok_sekarang ASC"));
}

db::Result<std::vector<model::BatchExpiredRow>> daftar_batch_expired(db::Executor sql, std::int32_t hari) {
  // There is no lower date limit, so batches already past their date are listed too, with a
  // negative sisa_hari: -1 for one that expired yesterday. With hari 30, one expiring exactly 30
  // days from today is still included.
  return db::read_all<model::BatchExpiredRow>(sql.fetch_all(
      "SELECT b.id_batch, b.id_obat, o.nama_obat, b.nomor_batch, b.sisa_stok + 0.0 AS sisa_stok, "
      "DATE_FORMAT(b.tanggal_kadaluarsa, '%Y-%m-%d') AS tanggal_kadaluarsa, "
      "CAST(DATEDIFF(b.tanggal_kadaluarsa, CURDATE()) AS SIGNED) AS sisa_hari "
      "FROM batch_obat b JOIN obat o ON o.id_obat = b.id_obat "
      "WHERE b.status_batch = 'aktif' AND b.sisa_stok > 0 AND b.tanggal_kadaluarsa <= CURDATE() + INTERVAL ? DAY "
      "ORDER BY b.tanggal_kadaluarsa ASC",
      {hari}));
}

db::Result<std::vector<model::BatchKarantinaRow>> daftar_batch_karantina(db::Executor sql) {
  // nilai_hpp_total is the remaining quantity times the unit cost: 4 left at 2500 give 10000.
  return db::read_all<model::BatchKarantinaRow>(sql.fetch_all(
      "SELECT b.id_batch, b.id_obat, o.nama_obat, b.nomor_batch, "
      "DATE_FORMAT(b.tanggal_kadaluarsa, '%Y-%m-%d') AS tanggal_kadaluarsa, b.sisa_stok + 0.0 AS sisa_stok, "
      "b.harga_beli_satuan_dasar + 0.0 AS harga_beli_satuan_dasar, "
      "b.sisa_stok * b.harga_beli_satuan_dasar + 0.0 AS nilai_hpp_total, b.status_batch, b.nomor_faktur_penerimaan "
      "FROM batch_obat b JOIN obat o ON o.id_obat = b.id_obat "
      "WHERE b.status_batch IN ('karantina', 'retur_supplier', 'dimusnahkan') "
      "ORDER BY b.status_batch ASC, b.tanggal_kadaluarsa ASC"));
}

db::Result<std::optional<model::BatchObatResponse>> ambil_batch_detail(db::Executor sql, std::string_view id_obat,
                                                                       std::int32_t id_batch) {
  // Both ids must match, so a batch that belongs to another drug gives an empty result.
  return db::read_optional<model::BatchObatResponse>(sql.fetch_optional(
      "SELECT id_batch, nomor_batch, DATE_FORMAT(tanggal_kadaluarsa, '%Y-%m-%d') AS tanggal_kadaluarsa, sisa_stok, "
      "harga_beli_satuan_dasar, margin_persen, harga_jual_satuan_dasar, status_batch FROM batch_obat "
      "WHERE id_obat = ? AND id_batch = ? LIMIT 1",
      {id_obat, id_batch}));
}

}  // namespace zenvaro::repository
