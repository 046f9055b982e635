/*
 * Handles purchase orders from creation to deletion, each write in one transaction whose body
 * returns at the first refusal. Creation collects the stored forms of the supplier and drug ids
 * while it checks the lines, and draws a number only after the last check. Deletion locks the
 * order, then judges its status, the received quantity and the citing receipts. Closing updates at
 * once and learns from the matched count whether the order exists. List and detail read straight
 * from the pool.
 */
#include "service/surat_pesanan_service.hpp"

#include <fmt/format.h>

#include "repository/nomor_dokumen_repository.hpp"
#include "repository/obat_repository.hpp"
#include "repository/supplier_repository.hpp"
#include "repository/surat_pesanan_repository.hpp"
#include "service/supplier_service.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace {

std::string pesan_sp_tidak_ditemukan(std::string_view nomor_sp) {
  return fmt::format("Surat Pesanan '{}' tidak ditemukan", nomor_sp);
}

}  // namespace

std::string_view awalan_nomor_sp(std::string_view jenis_sp) {
  if (jenis_sp == model::kJenisSpNarkotika) return "SP-NAR";
  if (jenis_sp == model::kJenisSpPsikotropika) return "SP-PSI";
  if (jenis_sp == model::kJenisSpOot) return "SP-OOT";
  if (jenis_sp == model::kJenisSpPrekursor) return "SP-PRE";
  return "SP-REG";
}

Hasil<std::string> buat_surat_pesanan(const db::Pool& pool, const model::BuatSpRequest& req,
                                      std::string_view id_apoteker) {
  if (req.items.empty()) return ditolak("Item Surat Pesanan tidak boleh kosong");
  return db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<std::string> {
    // Suppliers are never deleted: a plain read. The order names it as stored.
    ZV_TRY(const auto id_supplier, repository::ambil_id_supplier(tx, req.id_supplier));
    if (!id_supplier) return ditolak(pesan_supplier_tidak_ditemukan(req.id_supplier));
    // Locked and marked as in use (ascending id_satuan), so each unit stays until the
    // order is stored.
    ZV_TRY(const auto milik, repository::satuan_milik_obat(tx, req.items));
    model::BuatSpRequest tulis = req;  // the lines name their drugs as stored
    for (auto& item : tulis.items) {
      // The negated test also refuses NaN, which "jumlah <= 0" would let through.
      if (!(item.jumlah > 0))
        return ditolak(fmt::format("Jumlah pesanan untuk obat '{}' harus lebih besar dari 0", item.id_obat));
      // The key holds the drug id as sent, because milik was built from req.items. This lookup
      // must therefore stay ahead of the replacement of id_obat below: a stored form that differs
      // from the sent one could be absent from the map, and at() would throw.
      if (!milik.at({item.id_satuan, item.id_obat}))
        return ditolak(fmt::format("Satuan {} untuk obat '{}' tidak ditemukan", item.id_satuan, item.id_obat));
      ZV_TRY(auto id_obat, repository::cari_id_obat(tx, item.id_obat));
      if (id_obat) item.id_obat = std::move(*id_obat);
    }
    // Drawn through tx, in the same transaction that stores the order.
    ZV_TRY(auto nomor, repository::buat_nomor_dokumen(tx, repository::JenisDokumen::SuratPesanan,
                                                      repository::awalan_bulanan(awalan_nomor_sp(req.jenis_sp))));
    // The supplier's stored id is passed on its own, since tulis.id_supplier still holds the text
    // as sent.
    ZV_TRY_VOID(repository::simpan_surat_pesanan(tx, nomor, *id_supplier, id_apoteker, tulis));
    return nomor;
  });
}

Hasil<std::vector<model::SuratPesananRow>> daftar_surat_pesanan(const db::Pool& pool) {
  return repository::daftar_surat_pesanan(pool, kBatasDaftarSp);
}

Hasil<model::SuratPesananDetailResponse> ambil_detail_surat_pesanan(const db::Pool& pool, std::string_view nomor_sp) {
  ZV_TRY(auto sp, repository::ambil_surat_pesanan(pool, nomor_sp));
  if (!sp) return tidak_ditemukan("Surat Pesanan tidak ditemukan");
  // Fills the lines into the header just read; an unknown number has already returned.
  ZV_TRY(sp->items, repository::daftar_detail_surat_pesanan(pool, nomor_sp));
  return std::move(*sp);
}

Hasil<void> tutup_surat_pesanan(const db::Pool& pool, std::string_view nomor_sp) {
  // A blank number gets the same answer as an unmatched one, without opening a transaction.
  if (text::is_blank(nomor_sp)) return tidak_ditemukan(pesan_sp_tidak_ditemukan(nomor_sp));
  return db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<void> {
    ZV_TRY(const auto cocok, repository::tutup_surat_pesanan(tx, nomor_sp));
    if (cocok == 0) return tidak_ditemukan(pesan_sp_tidak_ditemukan(nomor_sp));
    return {};
  });
}

Hasil<void> hapus_surat_pesanan(const db::Pool& pool, std::string_view nomor_sp) {
  if (text::is_blank(nomor_sp)) return ditolak("Nomor Surat Pesanan wajib diisi");
  return db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<void> {
    // The lock comes first: the reads below see every receipt committed before it, and
    // no receipt of this order lands until the deletion ends.
    ZV_TRY(const auto sp, repository::kunci_surat_pesanan(tx, nomor_sp));
    // Unlike closing, deletion answers an unknown number with ditolak, not tidak_ditemukan.
    if (!sp) return ditolak(pesan_sp_tidak_ditemukan(nomor_sp));
    if (sp->status != model::kSpDraf && sp->status != model::kSpTerkirim)
      return ditolak(fmt::format(
          "Surat Pesanan dengan status '{}' tidak dapat dihapus karena sudah diproses atau diselesaikan", sp->status));
    // From here on the number comes from the locked row, not from the caller's text.
    ZV_TRY(const double diterima, repository::total_diterima_surat_pesanan(tx, sp->nomor_sp));
    if (diterima > 0)
      return ditolak(fmt::format("Surat Pesanan tidak dapat dihapus karena sudah ada {} barang yang diterima dari "
                                 "distributor",
                                 text::angka_pesan(diterima)));
    // Checked besides the quantity because a receipt can cite the order while the received total
    // is 0: with a total of 0 and 1 receipt, the test above passes and this one refuses.
    ZV_TRY(const std::int64_t faktur, repository::hitung_penerimaan_surat_pesanan(tx, sp->nomor_sp));
    if (faktur > 0)
      return ditolak(
          fmt::format("Surat Pesanan tidak dapat dihapus karena sudah tercatat pada {} faktur penerimaan masuk", faktur));
    ZV_TRY_VOID(repository::hapus_surat_pesanan(tx, sp->nomor_sp));
    return {};
  });
}

}  // namespace zenvaro::service
