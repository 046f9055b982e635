#include "service/keuangan_service.hpp"

#include <cmath>
#include <map>

#include "service/jurnal_service.hpp"
#include "repository/jurnal_repository.hpp"
#include "repository/keuangan_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "util/text.hpp"
#include "util/waktu.hpp"

namespace zenvaro::service {

Hasil<model::ProfilApotekRow> muat_profil_apotek(const db::Pool& pool) {
  ZV_TRY(auto profil, repository::ambil_profil_apotek(pool));
  if (!profil) return tidak_ditemukan("Profil apotek belum dikonfigurasi");
  return std::move(*profil);
}

namespace {

model::PembaruanProfilApotek gabungkan(UpdateProfilRequest req, const model::ProfilApotekRow& lama) {
  model::PembaruanProfilApotek p;
  p.nama_apotek = std::move(req.nama_apotek);
  p.alamat_lengkap = std::move(req.alamat_lengkap);
  p.nomor_telepon = std::move(req.nomor_telepon);
  p.nomor_sia = std::move(req.nomor_sia);
  p.nama_apoteker_pengelola = std::move(req.nama_apoteker_pengelola);
  p.nomor_sipa = std::move(req.nomor_sipa);
  p.pesan_footer_struk = std::move(req.pesan_footer_struk);
  p.ppn_default_persen =
      req.ppn_default_persen ? *req.ppn_default_persen : lama.ppn_default_persen.to_double().value_or(11.0);
  p.status_pkp = req.status_pkp.value_or(lama.status_pkp);
  p.metode_ppn_default = req.metode_ppn_default.value_or(lama.metode_ppn_default);
  p.pembulatan_aktif = req.pembulatan_aktif.value_or(lama.pembulatan_aktif != 0);
  p.kelipatan_pembulatan = req.kelipatan_pembulatan.value_or(lama.kelipatan_pembulatan);
  p.metode_pembulatan = req.metode_pembulatan.value_or(lama.metode_pembulatan);
  p.mode_produksi = req.mode_produksi.value_or(lama.mode_produksi.value_or(0) != 0);
  return p;
}

// Checks the name and the rate and normalises the settings; the rule's text on failure.
std::optional<std::string> normalkan(model::PembaruanProfilApotek& p) {
  if (text::is_blank(p.nama_apotek)) return "Nama apotek tidak boleh kosong";
  if (p.ppn_default_persen < 0.0 || p.ppn_default_persen > 100.0) return "Tarif PPN harus antara 0% dan 100%";
  p.status_pkp = p.status_pkp == "pkp" ? "pkp" : "non_pkp";
  p.metode_ppn_default = p.metode_ppn_default == "exclude" ? "exclude" : "include";
  if (p.metode_pembulatan != "terdekat" && p.metode_pembulatan != "ke_bawah") p.metode_pembulatan = "ke_atas";
  if (p.kelipatan_pembulatan < 1) p.kelipatan_pembulatan = 100;
  return std::nullopt;
}

constexpr std::string_view kGagalMemperbarui = "Gagal memperbarui profil: ";

}  // namespace

Hasil<void> perbarui_profil_apotek(const db::Pool& pool, UpdateProfilRequest req, bool oleh_pemilik) {
  if ((req.status_pkp || req.ppn_default_persen) && !oleh_pemilik)
    return terlarang("Akses ditolak: hanya pemilik apotek yang berwenang mengubah status PKP dan tarif PPN");

  auto tx = pool.begin();
  if (!tx) return gagal_database("Gagal memuat profil lama: " + tx.error().message);
  auto lama = repository::ambil_profil_apotek_untuk_diubah(*tx);
  if (!lama) return gagal_database("Gagal memuat profil lama: " + lama.error().message);
  if (!*lama) return tidak_ditemukan("Data profil apotek tidak ditemukan");

  model::PembaruanProfilApotek p = gabungkan(std::move(req), **lama);
  if (auto aturan = normalkan(p)) return gagal_database(std::string(kGagalMemperbarui) + *aturan);
  if (auto r = repository::update_profil_apotek(*tx, p); !r)
    return gagal_database(std::string(kGagalMemperbarui) + r.error().message);
  if (auto r = tx->commit(); !r) return gagal_database(std::string(kGagalMemperbarui) + r.error().message);
  return {};
}

// --- chart of accounts ---------------------------------------------------------------

namespace {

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

std::unexpected<Kesalahan> induk_tidak_ditemukan(std::string_view kode) {
  return ditolak("Akun induk (parent) '" + std::string(kode) + "' tidak ditemukan");
}

}  // namespace

Hasil<std::vector<model::AkunKeuanganRow>> daftar_akun(const db::Pool& pool) {
  ZV_TRY(auto rows, repository::daftar_akun(pool));
  return rows;
}

Hasil<void> tambah_akun(const db::Pool& pool, const TambahAkunRequest& req) {
  repository::AkunBaru a;
  a.kode_akun = rapikan(req.kode_akun);
  a.nama_akun = rapikan(req.nama_akun);
  a.kategori_akun = rapikan_kecil(req.kategori_akun);
  a.posisi_normal = rapikan_kecil(req.posisi_normal);
  if (a.kode_akun.empty() || a.nama_akun.empty()) return ditolak("Kode akun dan nama akun tidak boleh kosong");
  if (!kategori_sah(a.kategori_akun)) return ditolak("Kategori akun '" + a.kategori_akun + "' tidak valid");
  if (!posisi_sah(a.posisi_normal))
    return ditolak("Posisi normal '" + a.posisi_normal + "' tidak valid. Harus 'debet' atau 'kredit'");
  a.parent_kode = rapikan_opsional(req.parent_kode);
  if (a.parent_kode) {
    ZV_TRY(auto induk, repository::ambil_akun(pool, *a.parent_kode));
    if (!induk) return induk_tidak_ditemukan(*a.parent_kode);
  }
  ZV_TRY(auto ada, repository::ambil_akun(pool, a.kode_akun));
  if (ada) return ditolak("Kode akun '" + a.kode_akun + "' sudah digunakan");
  a.is_header = req.is_header.value_or(false);
  a.apakah_kas_bank = req.apakah_kas_bank.value_or(false);
  a.keterangan = req.keterangan;
  ZV_TRY_VOID(repository::simpan_akun(pool, a));
  return {};
}

Hasil<std::string> edit_akun(const db::Pool& pool, std::string_view kode_akun, const EditAkunRequest& req) {
  repository::AkunBaru a;
  a.kode_akun = rapikan(kode_akun);
  ZV_TRY(auto lama, repository::ambil_akun(pool, a.kode_akun));
  if (!lama) return ditolak("Akun rekening '" + a.kode_akun + "' tidak ditemukan");
  a.nama_akun = rapikan(req.nama_akun);
  if (a.nama_akun.empty()) return ditolak("Nama akun rekening tidak boleh kosong");
  a.parent_kode = rapikan_opsional(req.parent_kode);
  if (a.parent_kode) {
    if (*a.parent_kode == a.kode_akun)
      return ditolak("Akun tidak boleh memilih dirinya sendiri sebagai akun induk (parent)");
    ZV_TRY(auto induk, repository::ambil_akun(pool, *a.parent_kode));
    if (!induk) return induk_tidak_ditemukan(*a.parent_kode);
  }
  a.keterangan = rapikan_opsional(req.keterangan);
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
  a.is_header = req.is_header.value_or(false);
  a.apakah_kas_bank = req.apakah_kas_bank.value_or(false);
  ZV_TRY_VOID(repository::update_akun(pool, a));
  return "Akun rekening [" + a.kode_akun + "] '" + a.nama_akun + "' berhasil diperbarui";
}

Hasil<std::string> hapus_akun(const db::Pool& pool, std::string_view kode_akun) {
  const std::string kode = rapikan(kode_akun);
  ZV_TRY(auto tx, pool.begin());
  ZV_TRY(auto akun, repository::ambil_akun_untuk_diubah(tx, kode));
  if (!akun) return ditolak("Akun rekening '" + kode + "' tidak ditemukan");
  const std::string nama = "[" + akun->kode_akun + "] '" + akun->nama_akun + "'";
  if (akun->apakah_sistem == 1)
    return ditolak("Akun standar sistem " + nama +
                   " dilindungi dan tidak boleh dihapus demi integritas proses otomatis apotek.");
  ZV_TRY(auto pemakaian, repository::cari_pemakaian_akun(tx, kode));
  if (pemakaian)
    return ditolak("Akun " + nama + " tidak dapat dihapus karena sedang digunakan pada " + *pemakaian +
                   ". Silakan ubah pengaturannya terlebih dahulu.");
  ZV_TRY(const bool riwayat, repository::cek_riwayat_akun(tx, kode));
  std::string pesan;
  if (riwayat) {
    ZV_TRY_VOID(repository::nonaktifkan_akun(tx, kode));
    pesan = "Akun " + nama + " memiliki riwayat pembukuan masa lalu, sehingga berhasil dinonaktifkan (arsip aman).";
  } else {
    ZV_TRY_VOID(repository::hapus_akun_permanen(tx, kode));
    pesan = "Akun " + nama + " berhasil dihapus permanen dari sistem.";
  }
  ZV_TRY_VOID(tx.commit());
  return pesan;
}

// --- journal list and ledger -----------------------------------------------------------

Hasil<std::vector<repository::JurnalUmumRow>> daftar_jurnal(const db::Pool& pool) {
  constexpr std::int64_t kBatas = 200;
  ZV_TRY(auto rows, repository::daftar_jurnal(pool, kBatas));
  return rows;
}

Hasil<std::vector<repository::BukuBesarRow>> buku_besar(const db::Pool& pool, const BukuBesarQuery& q) {
  const std::string awal = q.tgl_awal ? *q.tgl_awal : waktu::tanggal_lokal("%Y-%m-01");
  const std::string akhir = q.tgl_akhir ? *q.tgl_akhir : waktu::tanggal_lokal("%Y-%m-%d");
  ZV_TRY(auto rows, repository::buku_besar(pool, q.kode_akun, awal, akhir));
  return rows;
}

// --- opening balances -------------------------------------------------------------------

Hasil<std::vector<repository::SaldoAwalAkunRow>> daftar_saldo_awal(const db::Pool& pool, std::int32_t tahun) {
  ZV_TRY(auto rows, repository::daftar_saldo_awal_akun(pool, tahun));
  return rows;
}

Hasil<void> simpan_saldo_awal(const db::Pool& pool, std::string_view id_pengguna, const SimpanSaldoAwalRequest& req) {
  if (req.tahun < 2000 || req.tahun > 2100) return ditolak("Tahun buku tidak valid");

  ZV_TRY(const auto akun, repository::daftar_saldo_awal_akun(pool, req.tahun));
  std::map<std::string_view, std::string_view> posisi;
  for (const auto& a : akun) posisi.emplace(a.kode_akun, a.posisi_normal);
  double debet = 0;
  double kredit = 0;
  for (const auto& item : req.items) {
    if (item.saldo < 0) return ditolak("Saldo akun " + item.kode_akun + " tidak boleh negatif");
    auto it = posisi.find(item.kode_akun);
    if (it != posisi.end() && it->second != "debet") kredit += item.saldo;
    else debet += item.saldo;
  }
  const double selisih = std::fabs(debet - kredit);
  if (selisih > 0.01)
    return ditolak("Neraca saldo awal tidak seimbang! Total Debet (Rp " + text::angka_pesan(debet) +
                   ") != Total Kredit (Rp " + text::angka_pesan(kredit) + "). Selisih: Rp " +
                   text::angka_pesan(selisih) + ". Harap sesuaikan Modal Disetor atau akun lainnya agar klop.");

  const std::string tahun = std::to_string(req.tahun);
  const std::string nomor_bukti = "SALDO-AWAL-" + tahun;
  ZV_TRY(auto tx, pool.begin());
  // Saves of one year run one after the other, so the year keeps a single entry.
  ZV_TRY_VOID(repository::kunci_awalan(tx, nomor_bukti));
  for (const auto& item : req.items)
    ZV_TRY_VOID(repository::simpan_saldo_awal_akun(tx, req.tahun, item.kode_akun, item.saldo));

  ZV_TRY(const auto lama, repository::nomor_jurnal_dengan_bukti(tx, nomor_bukti));
  for (const auto& nomor : lama) ZV_TRY_VOID(repository::hapus_jurnal(tx, nomor));

  model::JurnalBaru jurnal{.nomor_bukti = nomor_bukti,
                           .keterangan = "SALDO AWAL NERACA PEMBUKAAN TAHUN " + tahun,
                           .id_pengguna = std::string(id_pengguna),
                           .items = {}};
  for (const auto& item : req.items) {
    if (!(item.saldo > 0)) continue;
    ZV_TRY(const auto sisi, repository::ambil_posisi_normal(tx, item.kode_akun));
    if (!sisi || *sisi == "debet") jurnal.items.push_back({item.kode_akun, item.saldo, 0});
    else jurnal.items.push_back({item.kode_akun, 0, item.saldo});
  }
  if (!jurnal.items.empty()) ZV_TRY_VOID(service::posting_jurnal(tx, jurnal));
  ZV_TRY_VOID(tx.commit());
  return {};
}

}  // namespace zenvaro::service
