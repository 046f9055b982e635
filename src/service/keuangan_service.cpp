/*
 * Loads and updates the pharmacy profile, maintains the chart of accounts, lists journal lines and
 * the ledger, and replaces a year's opening balances. Plain reads go straight from the pool to the
 * repository. Writes run in a body handed to db::dalam_transaksi, which may run more than once, so
 * a body copies or rebuilds what it changes instead of altering captured input. Account changes
 * look the code up first and from then on write the spelling found in the table. A failed rule
 * returns before the first write of its transaction.
 */
#include "service/keuangan_service.hpp"

#include <cmath>

#include "repository/jurnal_repository.hpp"
#include "repository/keuangan_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "service/jurnal_service.hpp"
#include "util/nomor_mutasi.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"
#include "util/waktu.hpp"

namespace zenvaro::service {

namespace {
constexpr std::string_view kTarget = "zenvaro::service::keuangan_service";
}  // namespace

// --- pharmacy profile -------------------------------------------------------------------

Hasil<model::ProfilApotekRow> muat_profil_apotek(const db::Pool& pool) {
  ZV_TRY(auto profil, repository::ambil_profil_apotek(pool));
  if (!profil) return tidak_ditemukan("Profil apotek belum dikonfigurasi");
  return std::move(*profil);
}

namespace {

// Every optional absent from the request takes the stored value.
void lengkapi(model::UpdateProfilRequest& p, const model::ProfilApotekRow& lama) {
  // The stored rate is a decimal; 11.0 stands in when it has no double value. normalkan
  // dereferences several of these optionals without a check, so this merge has to run before it.
  if (!p.ppn_default_persen) p.ppn_default_persen = lama.ppn_default_persen.to_double().value_or(11.0);
  if (!p.status_pkp) p.status_pkp = lama.status_pkp;
  if (!p.metode_ppn_default) p.metode_ppn_default = lama.metode_ppn_default;
  if (!p.pembulatan_aktif) p.pembulatan_aktif = lama.pembulatan_aktif != 0;
  if (!p.kelipatan_pembulatan) p.kelipatan_pembulatan = lama.kelipatan_pembulatan;
  if (!p.metode_pembulatan) p.metode_pembulatan = lama.metode_pembulatan;
  // A stored null counts as off.
  if (!p.mode_produksi) p.mode_produksi = lama.mode_produksi.value_or(0) != 0;
}

// Checks the name and the rate and normalises the settings of a completed request; the
// rule's text on failure.
std::optional<std::string> normalkan(model::UpdateProfilRequest& p) {
  if (text::is_blank(p.nama_apotek)) return "Nama apotek tidak boleh kosong";
  // Both ends are allowed: 0 and 100 pass, 100.5 is refused.
  if (*p.ppn_default_persen < 0.0 || *p.ppn_default_persen > 100.0) return "Tarif PPN harus antara 0% dan 100%";
  // The settings from here on are coerced, not refused. The match is exact, so any text other than
  // "pkp" is stored as "non_pkp".
  p.status_pkp = *p.status_pkp == "pkp" ? "pkp" : "non_pkp";
  p.metode_ppn_default = *p.metode_ppn_default == "exclude" ? "exclude" : "include";
  // Two roundings are recognised by name; any other text becomes "ke_atas".
  if (*p.metode_pembulatan != "terdekat" && *p.metode_pembulatan != "ke_bawah") p.metode_pembulatan = "ke_atas";
  // A multiple of 0 or below cannot be rounded to, so it becomes 100.
  if (*p.kelipatan_pembulatan < 1) p.kelipatan_pembulatan = 100;
  return std::nullopt;
}

}  // namespace

std::expected<void, GagalProfil> perbarui_profil_apotek(const db::Pool& pool, const model::UpdateProfilRequest& req,
                                                        bool oleh_pemilik) {
  // The test is whether the field was sent, not whether it differs: a non-owner who sends back the
  // stored rate unchanged is refused too. It runs before a transaction is opened.
  if ((req.status_pkp || req.ppn_default_persen) && !oleh_pemilik)
    return std::unexpected(GagalProfil{
        TahapProfil::Memuat,
        terlarang("Akses ditolak: hanya pemilik apotek yang berwenang mengubah status PKP dan tarif PPN").error()});

  // Kept outside the body so that the step reached is still known after the transaction has
  // failed.
  TahapProfil tahap = TahapProfil::Memuat;
  auto r = db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        // Set again because an earlier attempt may have left it at Memperbarui, and a failed load
        // would then be reported as a failed update.
        tahap = TahapProfil::Memuat;
        ZV_TRY(auto lama, repository::ambil_profil_apotek_untuk_diubah(tx));
        if (!lama) return tidak_ditemukan("Data profil apotek tidak ditemukan");
        // From here a broken rule or a failed write is reported as the update step; a missing row
        // still counts as loading.
        tahap = TahapProfil::Memperbarui;
        model::UpdateProfilRequest p = req;  // each attempt merges the row it read
        lengkapi(p, *lama);
        if (auto aturan = normalkan(p)) return ditolak(std::move(*aturan));
        ZV_TRY_VOID(repository::update_profil_apotek(tx, p));
        return {};
      },
      {.target = kTarget});
  // The error keeps its own kind and gains the last step set by the body.
  if (!r) return std::unexpected(GagalProfil{tahap, std::move(r.error())});
  return {};
}

// --- chart of accounts ---------------------------------------------------------------

namespace {

// Exact and lower case; the callers pass text already through rapikan_kecil, so " Aset " arrives
// as "aset".
bool kategori_sah(std::string_view k) {
  return k == "aset" || k == "kewajiban" || k == "ekuitas" || k == "pendapatan" || k == "beban";
}
bool posisi_sah(std::string_view p) { return p == "debet" || p == "kredit"; }

std::string rapikan(std::string_view s) { return std::string(text::trim(s)); }
std::string rapikan_kecil(std::string_view s) { return text::lower(text::trim(s)); }

// The trimmed text, or nothing when absent or blank.
std::optional<std::string> rapikan_opsional(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  auto t = rapikan(*s);
  if (t.empty()) return std::nullopt;
  return t;
}

// Shared by adding and editing, so both refuse an unknown parent with the same words.
std::unexpected<Kesalahan> induk_tidak_ditemukan(std::string_view kode) {
  return ditolak("Akun induk (parent) '" + std::string(kode) + "' tidak ditemukan");
}
std::unexpected<Kesalahan> induk_diri_sendiri() {
  return ditolak("Akun tidak boleh memilih dirinya sendiri sebagai akun induk (parent)");
}

}  // namespace

Hasil<std::vector<model::AkunKeuanganRow>> daftar_akun(const db::Pool& pool) {
  ZV_TRY(auto rows, repository::daftar_akun(pool));
  return rows;
}

// The rules that need no database are checked first, so a malformed request never opens a
// transaction. The parent and the duplicate code are then checked inside it, next to the insert.
Hasil<void> tambah_akun(const db::Pool& pool, const model::TambahAkunRequest& req) {
  model::AkunBaru a;
  a.kode_akun = rapikan(req.kode_akun);
  a.nama_akun = rapikan(req.nama_akun);
  a.kategori_akun = rapikan_kecil(req.kategori_akun);
  a.posisi_normal = rapikan_kecil(req.posisi_normal);
  if (a.kode_akun.empty() || a.nama_akun.empty()) return ditolak("Kode akun dan nama akun tidak boleh kosong");
  if (!kategori_sah(a.kategori_akun)) return ditolak("Kategori akun '" + a.kategori_akun + "' tidak valid");
  if (!posisi_sah(a.posisi_normal))
    return ditolak("Posisi normal '" + a.posisi_normal + "' tidak valid. Harus 'debet' atau 'kredit'");
  // A blank parent is the same as none, which skips the parent lookup below.
  a.parent_kode = rapikan_opsional(req.parent_kode);
  a.is_header = req.is_header.value_or(false);
  a.apakah_kas_bank = req.apakah_kas_bank.value_or(false);
  // Kept exactly as sent, while edit_akun trims it and turns a blank one into nothing.
  a.keterangan = req.keterangan;

  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        // The body replaces parent_kode with the stored spelling, so each attempt works on its own
        // copy and a repeat starts from the request's values again.
        model::AkunBaru baru = a;
        if (baru.parent_kode) {
          ZV_TRY(auto induk, repository::ambil_akun_bersama(tx, *baru.parent_kode));
          if (!induk) return induk_tidak_ditemukan(*baru.parent_kode);
          baru.parent_kode = std::move(induk->kode_akun);
        }
        // The primary key decides two adds of one code at once.
        ZV_TRY(auto ada, repository::ambil_akun(tx, baru.kode_akun));
        // Gives the common duplicate a readable refusal instead of a key error from the insert.
        if (ada) return ditolak("Kode akun '" + baru.kode_akun + "' sudah digunakan");
        ZV_TRY_VOID(repository::simpan_akun(tx, baru));
        return {};
      },
      {.target = kTarget});
}

// Reads the account under a lock, builds the complete new row from the request and the stored one,
// then writes it. The code itself cannot be changed here; kode_akun serves to find the row.
Hasil<std::string> edit_akun(const db::Pool& pool, std::string_view kode_akun, const model::EditAkunRequest& req) {
  const std::string kode = rapikan(kode_akun);
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<std::string> {
        ZV_TRY(auto lama, repository::ambil_akun_untuk_diubah(tx, kode));
        if (!lama) return ditolak("Akun rekening '" + kode + "' tidak ditemukan");
        model::AkunBaru a;
        a.kode_akun = lama->kode_akun;
        a.nama_akun = rapikan(req.nama_akun);
        if (a.nama_akun.empty()) return ditolak("Nama akun rekening tidak boleh kosong");
        a.parent_kode = rapikan_opsional(req.parent_kode);
        if (a.parent_kode) {
          // Catches the plain case without a lookup; the comparison after the lookup catches a
          // code that the database matches although its text differs.
          if (*a.parent_kode == kode) return induk_diri_sendiri();
          ZV_TRY(auto induk, repository::ambil_akun_bersama(tx, *a.parent_kode));
          if (!induk) return induk_tidak_ditemukan(*a.parent_kode);
          // The account itself under another spelling of its code.
          if (induk->kode_akun == lama->kode_akun) return induk_diri_sendiri();
          a.parent_kode = std::move(induk->kode_akun);
        }
        a.keterangan = rapikan_opsional(req.keterangan);
        // A system account keeps its category and normal side. Different values in the request are
        // ignored without a refusal, while the name, parent, note and flags can still change.
        if (lama->apakah_sistem == 1) {
          a.kategori_akun = lama->kategori_akun;
          a.posisi_normal = lama->posisi_normal;
        } else {
          a.kategori_akun = rapikan_kecil(req.kategori_akun);
          if (!kategori_sah(a.kategori_akun))
            return ditolak("Kategori akun '" + a.kategori_akun +
                           "' tidak valid. Pilih: aset, kewajiban, ekuitas, pendapatan, atau beban");
          a.posisi_normal = rapikan_kecil(req.posisi_normal);
          if (!posisi_sah(a.posisi_normal))
            return ditolak("Posisi normal '" + a.posisi_normal + "' tidak valid. Pilih: debet atau kredit");
        }
        // An absent flag is written as false, not kept from the stored row, so a caller that wants
        // to preserve either flag has to send it. This holds for system accounts as well.
        a.is_header = req.is_header.value_or(false);
        a.apakah_kas_bank = req.apakah_kas_bank.value_or(false);
        ZV_TRY_VOID(repository::update_akun(tx, a));
        return "Akun rekening [" + kode + "] '" + a.nama_akun + "' berhasil diperbarui";
      },
      {.target = kTarget});
}

// The checks go from strictest to mildest: a system account is refused, one still in use is
// refused, one with history is retired, and what remains is deleted. The message tells the caller
// which of the two outcomes took place.
Hasil<std::string> hapus_akun(const db::Pool& pool, std::string_view kode_akun) {
  const std::string kode = rapikan(kode_akun);
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<std::string> {
        ZV_TRY(auto akun, repository::ambil_akun_untuk_diubah(tx, kode));
        if (!akun) return ditolak("Akun rekening '" + kode + "' tidak ditemukan");
        // Every statement from here on names the account as stored: the mapping compares
        // codes byte for byte.
        const std::string& tersimpan = akun->kode_akun;
        const std::string nama = "[" + tersimpan + "] '" + akun->nama_akun + "'";
        if (akun->apakah_sistem == 1)
          return ditolak("Akun standar sistem " + nama +
                         " dilindungi dan tidak boleh dihapus demi integritas proses otomatis apotek.");
        // The result is the text naming where the account is used, and it goes into the refusal;
        // nothing means no use was found.
        ZV_TRY(auto pemakaian, repository::cari_pemakaian_akun(tx, tersimpan));
        if (pemakaian)
          return ditolak("Akun " + nama + " tidak dapat dihapus karena sedang digunakan pada " + *pemakaian +
                         ". Silakan ubah pengaturannya terlebih dahulu.");
        // Has to come before the delete: an account with past entries keeps its row, so those
        // entries still have an account to refer to.
        ZV_TRY(const bool riwayat, repository::cek_riwayat_akun(tx, tersimpan));
        if (riwayat) {
          ZV_TRY_VOID(repository::nonaktifkan_akun(tx, tersimpan));
          return "Akun " + nama + " memiliki riwayat pembukuan masa lalu, sehingga berhasil dinonaktifkan (arsip aman).";
        }
        ZV_TRY_VOID(repository::hapus_akun_permanen(tx, tersimpan));
        return "Akun " + nama + " berhasil dihapus permanen dari sistem.";
      },
      {.target = kTarget});
}

Hasil<std::string> akun_aktif_permintaan(db::Transaction& tx, std::string_view kode_akun) {
  const std::string_view kode = text::trim(kode_akun);
  ZV_TRY(auto akun, repository::ambil_akun_bersama(tx, kode));
  if (!akun || akun->status_aktif != 1) return ditolak("Akun rekening '" + std::string(kode) + "' tidak ditemukan");
  // Callers should post with this returned code and not with the one they were sent, since the two
  // may be spelled differently.
  return std::move(akun->kode_akun);
}

// Turns the generator's plain error into the service's internal failure, so callers can pass it on
// like any other error.
Hasil<std::string> nomor_mutasi_baru(std::string_view awalan) {
  auto nomor = nomor_mutasi(awalan);
  if (!nomor) return gagal_internal(std::move(nomor.error()));
  return std::move(*nomor);
}

// --- journal list and ledger -----------------------------------------------------------

Hasil<std::vector<model::JurnalUmumRow>> daftar_jurnal(const db::Pool& pool) {
  constexpr std::int64_t kBatas = 200;
  ZV_TRY(auto rows, repository::daftar_jurnal(pool, kBatas));
  return rows;
}

Hasil<std::vector<model::BukuBesarRow>> buku_besar(const db::Pool& pool, const model::BukuBesarQuery& q) {
  // Each end has its own default. With neither sent on 7 March 2025 the range is 2025-03-01 to
  // 2025-03-07. Dates that are sent go to the query unchanged.
  const std::string awal = q.tgl_awal ? *q.tgl_awal : waktu::tanggal_lokal("%Y-%m-01");
  const std::string akhir = q.tgl_akhir ? *q.tgl_akhir : waktu::tanggal_lokal("%Y-%m-%d");
  ZV_TRY(auto rows, repository::buku_besar(pool, q.kode_akun, awal, akhir));
  return rows;
}

// --- opening balances -------------------------------------------------------------------

Hasil<std::vector<model::SaldoAwalAkunRow>> daftar_saldo_awal(const db::Pool& pool, std::int32_t tahun) {
  ZV_TRY(auto rows, repository::daftar_saldo_awal_akun(pool, tahun));
  return rows;
}

namespace {

// An item of the save with the account it names.
struct ItemSaldoAwal {
  // Points into the request's items, which outlive the transaction; it gives the checks the amount
  // and code as sent.
  const model::ItemSaldoAwalReq* req = nullptr;
  std::string kode_akun;  // as stored, or as sent when no account has it
  double saldo = 0;       // to the cent
  // The two sides differ for a credit account outside the listing: it counts as debit in the check
  // but is posted as credit. A code without an account keeps both defaults, debit.
  bool debet_di_neraca = true;  // its side in the balance check
  bool debet_di_jurnal = true;  // its side in the opening entry
};

}  // namespace

// Works in a fixed order: lock the year, resolve the accounts, check signs and balance, store the
// balances, remove the old entry, post the new one. A failure at any step undoes the whole save,
// so the stored balances and the entry stay in step.
Hasil<void> simpan_saldo_awal(const db::Pool& pool, std::string_view id_pengguna,
                              const model::SimpanSaldoAwalRequest& req) {
  if (req.tahun < 2000 || req.tahun > 2100) return ditolak("Tahun buku tidak valid");
  const std::string tahun = std::to_string(req.tahun);
  // Serves both as the name of the year's lock and as the evidence number by which the earlier
  // entry is found. Changing its form would leave entries saved under the old form unreplaced.
  const std::string nomor_bukti = "SALDO-AWAL-" + tahun;

  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        // Saves of one year run one after the other, so the year keeps a single entry.
        ZV_TRY_VOID(repository::kunci_awalan(tx, nomor_bukti));

        // The accounts the items name, each with a shared lock: the side of a balance in
        // the check is the listing's (a code outside it counts as debit), the side of its
        // line the account's own.
        std::vector<ItemSaldoAwal> items;
        items.reserve(req.items.size());
        for (const auto& item : req.items) {
          ZV_TRY(auto akun, repository::baca_akun_saldo_awal(tx, item.kode_akun));
          // Rounded once here; the totals, the stored balance and the journal line all take this
          // value, so they cannot differ by a fraction of a cent.
          ItemSaldoAwal i{.req = &item, .kode_akun = item.kode_akun, .saldo = uang::sen(item.saldo)};
          if (akun) {
            i.kode_akun = std::move(akun->kode_akun);
            i.debet_di_neraca = !akun->terdaftar || akun->posisi_normal == "debet";
            i.debet_di_jurnal = akun->posisi_normal == "debet";
          }
          items.push_back(std::move(i));
        }

        double debet = 0;
        double kredit = 0;
        for (const auto& i : items) {
          // Tests the amount as sent, before rounding, so -0.001 is refused although it would
          // round to zero.
          if (i.req->saldo < 0) return ditolak("Saldo akun " + i.req->kode_akun + " tidak boleh negatif");
          (i.debet_di_neraca ? debet : kredit) += i.saldo;
        }
        // Summing doubles leaves binary residue, such as 0.1 + 0.2 giving 0.30000000000000004.
        // Rounding the totals removes it before they are compared and shown.
        debet = uang::sen(debet);
        kredit = uang::sen(kredit);
        const double selisih = uang::sen(std::fabs(debet - kredit));
        // A difference of one cent is tolerated: 100.00 against 100.01 passes, 100.00 against
        // 100.02 is refused.
        if (selisih > 0.01)
          return ditolak("Neraca saldo awal tidak seimbang! Total Debet (Rp " + text::angka_pesan(debet) +
                         ") != Total Kredit (Rp " + text::angka_pesan(kredit) + "). Selisih: Rp " +
                         text::angka_pesan(selisih) + ". Harap sesuaikan Modal Disetor atau akun lainnya agar klop.");

        // Zero balances are stored as well, so an item sent as 0 reaches the table even though it
        // gets no journal line.
        for (const auto& i : items) ZV_TRY_VOID(repository::simpan_saldo_awal_akun(tx, req.tahun, i.kode_akun, i.saldo));

        // The year's lock is already held, and at read committed this sees the entry of a save
        // that has just released it. The loop copes with no earlier entry, one or several.
        ZV_TRY(const auto lama, repository::nomor_jurnal_dengan_bukti(tx, nomor_bukti));
        for (const auto& nomor : lama) ZV_TRY_VOID(service::hapus_jurnal(tx, nomor));

        model::JurnalBaru jurnal{.nomor_bukti = nomor_bukti,
                                 .keterangan = "SALDO AWAL NERACA PEMBUKAAN TAHUN " + tahun,
                                 .id_pengguna = std::string(id_pengguna),
                                 .items = {}};
        for (const auto& i : items) {
          // A zero balance would make a line with neither debit nor credit, so it is left out.
          if (!(i.saldo > 0)) continue;
          if (i.debet_di_jurnal) jurnal.items.push_back({i.kode_akun, i.saldo, 0});
          else jurnal.items.push_back({i.kode_akun, 0, i.saldo});
        }
        // With no items, or with zeros alone, nothing is posted and the year is left without an
        // opening entry, the old one having been removed above.
        if (!jurnal.items.empty()) ZV_TRY_VOID(service::posting_jurnal(tx, std::move(jurnal)));
        return {};
      },
      {.target = kTarget, .isolasi = db::Isolasi::ReadCommitted});
}

}  // namespace zenvaro::service
