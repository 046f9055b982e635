/*
 * Lists and maintains the small vocabularies of the drug master. Lists pass straight through to
 * the repository. Additions and the unit update first clean the name with nama_wajib, so a blank
 * one is refused before a transaction opens, and then write through db::dalam_transaksi with the
 * shared options. Adding an indication differs from the other additions: it returns the existing
 * row for a known name and re-activates it if needed.
 */
#include "service/kosakata_service.hpp"

#include <string>
#include <string_view>

#include "repository/kosakata_repository.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace {

constexpr std::string_view kTarget = "zenvaro::service::kosakata_service";
// Read committed matters to tambah_master_indikasi: after a duplicate key it must be able to see
// the row that another transaction has just committed.
constexpr db::OpsiTransaksi kOpsi{.target = kTarget, .isolasi = db::Isolasi::ReadCommitted};
constexpr unsigned kKunciGanda = 1062;  // ER_DUP_ENTRY
constexpr std::string_view kNamaSatuanKosong = "Nama satuan kemasan tidak boleh kosong";

// The name rule of the vocabularies: trimmed, and not empty.
Hasil<std::string_view> nama_wajib(std::string_view nama, std::string_view pesan_kosong) {
  // The result is a view into the caller's text, not a copy, so that text must stay alive until
  // the write is done. The callers here pass a field of the request, which does.
  auto t = text::trim(nama);
  if (t.empty()) return ditolak(std::string(pesan_kosong));
  return t;
}

// The new key of one insert, through the transaction runner.
template <class F>
Hasil<std::int64_t> tambah(const db::Pool& pool, F&& insert) {
  // The insert may be called again when the transaction is repeated, so it must not use up what it
  // captures; the callers capture by reference and just read.
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<std::int64_t> {
        ZV_TRY(const std::int64_t id, insert(tx));
        return id;
      },
      kOpsi);
}

}  // namespace

Hasil<std::vector<model::GolonganObatRow>> daftar_golongan_obat(const db::Pool& pool) {
  return repository::daftar_golongan_obat(pool);
}

Hasil<std::int64_t> tambah_golongan_obat(const db::Pool& pool, const model::TambahGolonganRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_golongan, "Nama golongan obat tidak boleh kosong"));
  return tambah(pool, [&](db::Transaction& tx) { return repository::tambah_golongan_obat(tx, nama); });
}

Hasil<std::vector<model::KategoriObatRow>> daftar_kategori_obat(const db::Pool& pool) {
  return repository::daftar_kategori_obat(pool);
}

Hasil<std::int64_t> tambah_kategori_obat(const db::Pool& pool, const model::TambahKategoriRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_kategori, "Nama kategori obat tidak boleh kosong"));
  return tambah(pool, [&](db::Transaction& tx) { return repository::tambah_kategori_obat(tx, nama, req.keterangan); });
}

Hasil<std::vector<model::MasterSatuanRow>> daftar_master_satuan(const db::Pool& pool) {
  return repository::daftar_master_satuan(pool);
}

Hasil<std::int32_t> tambah_master_satuan(const db::Pool& pool, const model::TambahMasterSatuanRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_satuan, kNamaSatuanKosong));
  ZV_TRY(auto id,
         tambah(pool, [&](db::Transaction& tx) { return repository::tambah_master_satuan(tx, nama, req.keterangan); }));
  // The shared helper yields a 64-bit key, while unit ids are 32-bit in this interface.
  return static_cast<std::int32_t>(id);
}

Hasil<void> update_master_satuan(const db::Pool& pool, std::int32_t id, const model::UpdateMasterSatuanRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_satuan, kNamaSatuanKosong));
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        ZV_TRY_VOID(repository::update_master_satuan(tx, id, nama, req.keterangan, req.status_aktif));
        return {};
      },
      kOpsi);
}

Hasil<void> nonaktifkan_master_satuan(const db::Pool& pool, std::int32_t id) {
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        ZV_TRY_VOID(repository::nonaktifkan_master_satuan(tx, id));
        return {};
      },
      kOpsi);
}

Hasil<std::vector<model::MasterIndikasiRow>> daftar_master_indikasi(const db::Pool& pool) {
  return repository::daftar_master_indikasi(pool);
}

Hasil<model::MasterIndikasiRow> tambah_master_indikasi(const db::Pool& pool, const model::TambahIndikasiRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_indikasi, "Nama indikasi / keluhan wajib diisi"));
  // The default applies to an absent category; an empty text that was sent is kept. Category and
  // description matter for a new row alone, as an existing one keeps its own.
  const std::string kategori = req.kategori_keluhan.value_or("Umum");
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<model::MasterIndikasiRow> {
        // When no row exists, a second transaction may also find none and reach the insert, which
        // is why a duplicate key is handled below.
        ZV_TRY(auto ada, repository::kunci_master_indikasi(tx, nama));
        if (!ada) {
          // Kept as a result and not unwrapped at once, because one of its errors, the duplicate
          // key, is an expected outcome.
          auto id = repository::insert_master_indikasi(tx, nama, kategori, req.deskripsi);
          // Answers from the values just written, with status 1 for active, which saves reading
          // the row back.
          if (id) return model::MasterIndikasiRow{static_cast<std::int32_t>(*id), std::string(nama), kategori,
                                                  req.deskripsi, 1};
          if (id.error().code != kKunciGanda) return std::unexpected(Kesalahan(std::move(id.error())));
          // Another addition of the name committed first: its row stands for the name.
          ZV_TRY(ada, repository::baca_master_indikasi(tx, nama));
          // The row that caused the duplicate cannot be found, so the insert's own error is
          // reported.
          if (!ada) return std::unexpected(Kesalahan(std::move(id.error())));
        }
        model::MasterIndikasiRow row = std::move(*ada);
        // A retired name comes back into use under its old id. The copy in memory is changed too,
        // so the answer matches the table.
        if (row.status_aktif == 0) {
          ZV_TRY_VOID(repository::aktifkan_master_indikasi(tx, row.id_indikasi));
          row.status_aktif = 1;
        }
        return row;
      },
      kOpsi);
}

}  // namespace zenvaro::service
