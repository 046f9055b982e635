/*
 * Lists, saves and retires payment methods, each tied to an account of the chart that receives its
 * money. Saving cleans and checks the request first, then verifies the account and writes in one
 * transaction. Retiring locks the method before deciding, so the system flag it checks cannot
 * change before the write.
 */
#include "service/metode_pembayaran_service.hpp"

#include <fmt/format.h>

#include "repository/keuangan_repository.hpp"
#include "repository/metode_pembayaran_repository.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace {
inline constexpr std::string_view kTargetMetode = "zenvaro::service::metode_pembayaran_service";

// Exact match; simpan_metode_pembayaran lowers the text beforehand, so "Tunai" is accepted.
bool kategori_sah(std::string_view k) { return k == "tunai" || k == "non_tunai" || k == "tempo"; }
}  // namespace

Hasil<std::vector<model::MetodePembayaranRow>> daftar_metode_pembayaran(const db::Pool& pool, bool aktif_saja) {
  return repository::daftar_metode_pembayaran(pool, aktif_saja);
}

Hasil<std::string> simpan_metode_pembayaran(const db::Pool& pool, const model::SimpanMetodeBayarRequest& req) {
  model::MetodePembayaranBaru m{.id_metode = std::string(text::trim(req.id_metode)),
                                .nama_metode = std::string(text::trim(req.nama_metode)),
                                .kategori = text::lower(req.kategori),
                                .kode_akun = std::string(text::trim(req.kode_akun)),
                                .biaya_mdr_persen = req.biaya_mdr_persen.value_or(0),
                                .urutan = req.urutan.value_or(0),
                                .keterangan = req.keterangan};
  if (m.id_metode.empty() || m.nama_metode.empty()) return ditolak("ID metode dan nama metode tidak boleh kosong");
  if (!kategori_sah(m.kategori))
    return ditolak(fmt::format("Kategori metode bayar '{}' tidak valid. Pilih: tunai, non_tunai, atau tempo", m.kategori));
  // Written as a negated comparison so that a NaN rate becomes 0 along with the negative ones.
  if (!(m.biaya_mdr_persen > 0)) m.biaya_mdr_persen = 0;

  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<std::string> {
        // The account is read inside the transaction that stores the link, so its status is judged
        // together with the write.
        ZV_TRY(const auto akun, repository::ambil_akun_bersama(tx, m.kode_akun));
        if (!akun) return ditolak(fmt::format("Akun rekening penampung '{}' tidak ditemukan dalam COA", m.kode_akun));
        // Unlike an unknown code, a retired account is named in the refusal, which tells the user
        // that it exists but is switched off.
        if (akun->status_aktif == 0)
          return ditolak(fmt::format("Akun rekening [{}] '{}' dalam status nonaktif", akun->kode_akun, akun->nama_akun));
        // The prepared values stay untouched for a repeated attempt; the copy takes the account's
        // stored code.
        model::MetodePembayaranBaru baru = m;
        baru.kode_akun = akun->kode_akun;  // as stored
        ZV_TRY_VOID(repository::simpan_metode_pembayaran(tx, baru));
        return fmt::format("Metode pembayaran '{}' berhasil disimpan dan ditautkan ke akun [{}] {}", m.nama_metode,
                           akun->kode_akun, akun->nama_akun);
      },
      {.target = kTargetMetode, .isolasi = db::Isolasi::ReadCommitted});
}

Hasil<void> nonaktifkan_metode_pembayaran(const db::Pool& pool, std::string_view id_metode) {
  // Trimmed the same way as on saving, so the id matches the stored one.
  const std::string id(text::trim(id_metode));
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        ZV_TRY(const auto metode, repository::kunci_metode_pembayaran(tx, id));
        // A system method is refused. An id without a row passes this check and goes on to the
        // update.
        if (metode && metode->apakah_sistem == 1)
          return ditolak(
              fmt::format("Metode pembayaran sistem '{}' tidak boleh dinonaktifkan/dihapus", metode->nama_metode));
        ZV_TRY_VOID(repository::nonaktifkan_metode_pembayaran(tx, id));
        return {};
      },
      {.target = kTargetMetode, .isolasi = db::Isolasi::ReadCommitted});
}

}  // namespace zenvaro::service
