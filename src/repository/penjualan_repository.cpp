/*
 * Stores a sale as one header and its lines, finds the batches to sell from, and reads a stored
 * sale back as a receipt with its returns worked in. For a sale, daftar_batch_fefo gives the order
 * in which batches are to be used, and each resulting allocation becomes one detail row under the
 * header's nomor_nota. These steps run on the caller's transaction, while the receipt is read
 * through any executor. Amounts are written as received; the return status and the returnable
 * quantities are derived when reading.
 */
#include "repository/penjualan_repository.hpp"

#include <fmt/format.h>

#include "db/row_reader.hpp"
#include "repository/retur_repository.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

namespace {

// "?, ?, ?" for n values.
std::string tanda_tanya(std::size_t n) {
  std::string out;
  // The comma goes before each mark except the first, so none trails. For n = 0 the result is
  // empty, and IN () is not valid MySQL, so callers have to handle an empty list first.
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// Holds the single column of the batch query so that db::read_all can fill it; the ids are
// unpacked into a plain vector afterwards.
struct IdBatchRow {
  std::int32_t id_batch = 0;
};
ZV_DESCRIBE_STRUCT(IdBatchRow, id_batch)

}  // namespace

// Batches of all the given drugs come back in one list, sorted by expiry across drugs and not
// grouped by drug; id_batch settles equal dates, so the order is repeatable. The query asks for no
// row lock, so the ids give an order to work through, not a hold on the stock.
db::Result<std::vector<std::int32_t>> daftar_batch_fefo(db::Transaction& tx, std::span<const std::string> id_obat) {
  if (id_obat.empty()) return std::vector<std::int32_t>{};
  // One parameter per id, matching the number of marks that tanda_tanya writes into the statement
  // below.
  const std::vector<db::Param> params(id_obat.begin(), id_obat.end());
  const std::string statement = fmt::format(
      "SELECT id_batch FROM batch_obat WHERE id_obat IN ({}) AND status_batch = 'aktif' AND sisa_stok > 0 "
      "ORDER BY tanggal_kadaluarsa ASC, id_batch ASC",
      tanda_tanya(id_obat.size()));
  ZV_TRY(auto rows, db::read_all<IdBatchRow>(tx->fetch_all(statement, std::span<const db::Param>(params))));
  std::vector<std::int32_t> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(r.id_batch);
  return ids;
}

db::Result<void> simpan_header_penjualan(db::Transaction& tx, const model::PenjualanBaru& h) {
  const auto& r = h.req;
  const auto& t = h.total;
  // Of the 36 columns, 33 are bound by position and three are fixed in the text: tanggal_waktu is
  // the database's NOW(), biaya_admin_bank is 0.00 and status is 'selesai'. A column added next to
  // one of these must not shift the values. The prescription date comes from h, although the other
  // prescription fields come from the request.
  return db::discard(tx->execute(
      "INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_sesi, id_pelanggan, id_jenis_harga, jenis_penjualan, "
      "nama_pasien, nama_dokter, nomor_resep, tanggal_resep, sip_dokter, alamat_pasien, nik_pasien, foto_resep_url, "
      "metode_pembayaran, nominal_tunai, nominal_non_tunai, metode_non_tunai, nomor_transaksi_bank, biaya_admin_bank, "
      "total_bruto, diskon_nominal, biaya_resep_embalase, tipe_ppn, dpp_nominal, ppn_nominal, pembulatan, total_netto, "
      "total_hpp, nominal_bayar, nominal_kembali, id_pengguna, keterangan, status, status_pembayaran, "
      "tanggal_jatuh_tempo) VALUES (?, NOW(), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0.00, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, 'selesai', ?, ?)",
      {h.nomor_nota, db::opt(h.id_sesi), db::opt(h.id_pelanggan), h.id_jenis_harga, h.jenis_penjualan,
       db::opt(r.nama_pasien), db::opt(r.nama_dokter), db::opt(r.nomor_resep), db::opt(h.tanggal_resep),
       db::opt(r.sip_dokter), db::opt(r.alamat_pasien), db::opt(r.nik_pasien), db::opt(r.foto_resep_url),
       r.metode_pembayaran, h.nominal_tunai, h.nominal_non_tunai, db::opt(r.metode_non_tunai),
       db::opt(r.nomor_transaksi_bank), t.total_bruto, h.diskon_nominal, h.biaya_resep_embalase, t.tipe_ppn,
       t.dpp_nominal, t.ppn_nominal, t.pembulatan, t.total_netto, h.total_hpp, h.nominal_bayar, h.nominal_kembali,
       h.id_pengguna, db::opt(r.keterangan), h.status_pembayaran, db::opt(h.tanggal_jatuh_tempo)}));
}

db::Result<void> simpan_detail_penjualan(db::Transaction& tx, std::string_view nomor_nota,
                                         const model::CartItemRequest& item, const model::AlokasiBatch& a) {
  // One row per batch allocation: an item of 10 split 6 and 4 over two batches takes two calls,
  // with quantity, subtotal and cost from the allocation, and price, discount and directions
  // repeated from the item. A missing compounding fee or discount is stored as 0.0.
  return db::discard(tx->execute(
      "INSERT INTO detail_penjualan (nomor_nota, id_racikan, nama_racikan, jumlah_bungkus, biaya_jasa_racik, id_obat, "
      "id_satuan, id_batch, jumlah, faktor_kali, jumlah_satuan_dasar, harga_satuan, diskon_persen, subtotal, "
      "hpp_satuan_dasar, total_hpp, aturan_pakai) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {nomor_nota, db::opt(item.id_racikan), db::opt(item.nama_racikan), db::opt(item.jumlah_bungkus),
       item.biaya_jasa_racik.value_or(0.0), a.id_obat, item.id_satuan, a.id_batch, a.jumlah, a.faktor_kali,
       a.jumlah_satuan_dasar, item.harga_satuan, item.diskon_persen.value_or(0.0), a.subtotal, a.hpp_satuan_dasar,
       a.total_hpp, db::opt(item.aturan_pakai)}));
}

db::Result<std::optional<model::NotaPenjualanResponse>> ambil_nota_penjualan(db::Executor sql, std::string_view nomor_nota) {
  // Returns are summed to at most one row per sale before the join, so several returns cannot
  // multiply the sale, and the LEFT JOIN keeps a sale without any. With total_netto 100, returns
  // of 0, 40 and 100 give normal, retur_sebagian and retur_penuh. The <= 0 case must stay first,
  // or a sale with a net total of 0 and no return would read as fully returned.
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
  // An unknown number ends here with an empty optional, before nota is dereferenced for its items.
  if (!nota) return nota;
  // The macro's SQL supplies the rr alias and the first of the two placeholders, so it has to stay
  // between the joins and the WHERE. A line of 10 with 3 returned leaves 7 returnable, and
  // GREATEST stops the figure at 0. The inner joins mean a line appears only while its drug, unit
  // and batch rows exist.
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
             ZV_SQL_RETUR_PER_OBAT_BATCH
             "WHERE d.nomor_nota = ? ORDER BY d.id_detail",
             {nomor_nota, nomor_nota})));
  return nota;
}

}  // namespace zenvaro::repository
