// SQL of purchase orders (surat_pesanan and detail_surat_pesanan).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/pengadaan.hpp"
#include "model/penerimaan.hpp"

namespace zenvaro::repository {

// The header and its lines in the order given: status "terkirim", nothing received,
// the order date of the database's clock.
db::Result<void> simpan_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp, std::string_view id_supplier,
                                      std::string_view id_apoteker, const model::BuatSpRequest& req);

// The newest orders first (order date, then creation time), at most `batas`; orders
// whose supplier or issuing user has no row are left out.
db::Result<std::vector<model::SuratPesananRow>> daftar_surat_pesanan(db::Executor sql, std::int64_t batas);

// The header of the detail (its `items` empty), with the list's joins.
db::Result<std::optional<model::SuratPesananDetailResponse>> ambil_surat_pesanan(db::Executor sql,
                                                                                 std::string_view nomor_sp);
// The lines in the order they were stored; a line whose drug or unit has no row is left out.
db::Result<std::vector<model::DetailSpRow>> daftar_detail_surat_pesanan(db::Executor sql, std::string_view nomor_sp);

// Sets "selesai"; the number of rows the number matched.
db::Result<std::uint64_t> tutup_surat_pesanan(db::Executor sql, std::string_view nomor_sp);

// The header, locked FOR UPDATE until the transaction ends. Every writer of an order's
// lines and of the receipts citing it takes this lock first.
db::Result<std::optional<model::SuratPesananTerkunci>> kunci_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp);

// What stops a deletion; plain reads, to be made after kunci_surat_pesanan.
db::Result<double> total_diterima_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp);
db::Result<std::int64_t> hitung_penerimaan_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp);

// The lines, each by its key, then the header.
db::Result<void> hapus_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp);

// A goods receipt's fulfilment, after kunci_surat_pesanan: the order's lines of the drug
// in the order they were stored; a relative raise of one line's received quantity; the
// number of lines still short; the order's new status.
db::Result<std::vector<model::BarisSpPenerimaan>> baris_surat_pesanan_obat(db::Transaction& tx,
                                                                           std::string_view nomor_sp,
                                                                           std::string_view id_obat);
db::Result<void> tambah_diterima_surat_pesanan(db::Transaction& tx, std::int64_t id_detail, double jumlah);
db::Result<std::int64_t> hitung_baris_surat_pesanan_kurang(db::Transaction& tx, std::string_view nomor_sp);
db::Result<void> setel_status_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp, std::string_view status);

}  // namespace zenvaro::repository
