#include "service/penjualan_service.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <system_error>

#include "log/log.hpp"
#include "service/jurnal_service.hpp"
#include "repository/batch_repository.hpp"
#include "service/mutasi_stok_service.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "repository/obat_repository.hpp"
#include "repository/penjualan_repository.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace {

inline constexpr std::string_view kTargetPenjualan = "zenvaro::service::penjualan_service";
inline constexpr std::string_view kTerminalBawaan = "KASIR-01";
inline constexpr std::string_view kPesanBerhasil =
    "Transaksi penjualan berhasil disimpan dan jurnal akuntansi telah diposting";

StokBatch stok_dari(const repository::BatchPenjualanRow& r) {
  return StokBatch{r.id_batch, r.id_obat, r.status_batch, r.sisa_stok, r.hpp};
}

// The cart's drugs (ascending, once each) and the batches its lines name.
struct IsiKeranjang {
  std::vector<std::string> id_obat;
  std::vector<std::int32_t> id_batch;
};

IsiKeranjang isi_keranjang(const std::vector<CartItemRequest>& items) {
  std::set<std::string> obat;
  std::set<std::int32_t> batch;
  for (const auto& item : items) {
    obat.insert(item.id_obat);
    if (item.id_batch) batch.insert(*item.id_batch);
  }
  return {{obat.begin(), obat.end()}, {batch.begin(), batch.end()}};
}

// Rows read (in expiry order) into what the allocation reads: the named batches by id,
// and per drug the batches earliest expiry first may take.
void isi_batch(StokKeranjang& stok, const std::vector<repository::BatchPenjualanRow>& rows,
               const std::vector<std::int32_t>& dinamai) {
  stok.batch.clear();
  stok.fefo.clear();
  for (const auto& r : rows) {
    if (std::binary_search(dinamai.begin(), dinamai.end(), r.id_batch)) stok.batch.emplace(r.id_batch, stok_dari(r));
    if (r.status_batch == "aktif" && r.sisa_stok > 0) stok.fefo[r.id_obat].push_back(stok_dari(r));
  }
}

// The unit factor of every line, each unit once, in ascending id_satuan (the order of
// unit locks); inside the transaction locked and marked as in use, so a unit changed or
// removed meanwhile is seen as it is now.
template <class Baca>
Hasil<void> baca_faktor(const std::vector<CartItemRequest>& items, StokKeranjang& stok, Baca baca) {
  stok.faktor.clear();
  std::set<std::pair<std::int32_t, std::string>> satuan;
  for (const auto& item : items) satuan.emplace(item.id_satuan, item.id_obat);
  for (const auto& [id_satuan, id_obat] : satuan) {
    ZV_TRY(auto f, baca(id_satuan, id_obat));
    if (f) stok.faktor.emplace(std::make_pair(id_obat, id_satuan), *f);
  }
  return {};
}

// Unit factors of every line, then the batches; on the pool, before the transaction.
Hasil<StokKeranjang> baca_stok_awal(const db::Pool& pool, const std::vector<CartItemRequest>& items,
                                    const IsiKeranjang& isi) {
  StokKeranjang stok;
  ZV_TRY_VOID(baca_faktor(items, stok, [&](std::int32_t id_satuan, const std::string& id_obat) {
    return repository::ambil_faktor_kali(pool, id_satuan, id_obat);
  }));
  ZV_TRY(auto rows, repository::daftar_batch_penjualan(pool, isi.id_obat, isi.id_batch));
  isi_batch(stok, rows, isi.id_batch);
  return stok;
}

// A text that is empty after trimming goes to a DATE column as NULL.
std::optional<std::string> tanggal_atau_null(const std::optional<std::string>& t) {
  if (!t || text::trim(*t).empty()) return std::nullopt;
  return t;
}

std::optional<PlafonPelanggan> plafon_dari(const std::optional<repository::PlafonPelangganRow>& row) {
  if (!row) return std::nullopt;
  return PlafonPelanggan{row->plafon, row->sisa};
}

// The allocation's deduction from its locked batch. The allocation was checked on the
// locked rows, so a refusal here means the batch changed under the lock: refuse alike.
Hasil<void> keluarkan_stok(db::Transaction& tx, const std::vector<model::BatchTerkunci>& dikunci,
                           const AlokasiBatch& a, const model::Mutasi& mutasi) {
  const auto* batch = model::cari_terkunci(dikunci, a.id_batch);
  if (!batch) return ditolak(fmt::format("Batch ID {} tidak ditemukan", a.id_batch));
  ZV_TRY(const bool dikurangi, stok::kurangi_stok_penjualan(tx, *batch, a.jumlah_satuan_dasar, mutasi));
  if (dikurangi) return {};
  ZV_TRY(const double sisa, stok::sisa_stok_terkunci(tx, a.id_batch));
  return ditolak(fmt::format("Stok batch tidak mencukupi (sisa: {}, diminta: {})", text::angka_pesan(sisa),
                             text::angka_pesan(a.jumlah_satuan_dasar)));
}

}  // namespace

Hasil<SimpanPenjualanResponse> simpan_penjualan(const db::Pool& pool, SimpanPenjualanRequest req,
                                                const std::string& id_pengguna) {
  const bool tempo = penjualan_tempo(req);
  if (req.items.empty()) return ditolak("Keranjang belanja kasir tidak boleh kosong");
  const IsiKeranjang isi = isi_keranjang(req.items);

  // Every check once on what is stored, before the transaction.
  ZV_TRY(StokKeranjang stok, baca_stok_awal(pool, req.items, isi));
  ZV_TRY(auto awal, alokasi_keranjang(req.items, stok));

  ZV_TRY(auto profil_row, repository::ambil_profil_apotek(pool));
  const model::ProfilApotekRow profil = model::profil_apotek_bawaan(std::move(profil_row));
  const TotalPenjualan total = hitung_total_penjualan(req, profil, awal.total_bruto);
  if (auto drift = pesan_drift_pembulatan(req, total)) log::warn(kTargetPenjualan, "{}", *drift);

  std::optional<PlafonPelanggan> pelanggan;
  if (tempo && req.id_pelanggan) {
    ZV_TRY(auto row, repository::ambil_plafon_pelanggan(pool, *req.id_pelanggan));
    pelanggan = plafon_dari(row);
  }
  ZV_TRY(const PembayaranPenjualan bayar, cek_pembayaran_penjualan(req, tempo, total.total_netto, pelanggan));

  std::optional<std::int64_t> id_sesi = req.id_sesi;
  if (!id_sesi) {
    ZV_TRY(id_sesi, repository::cari_sesi_kasir_aktif(pool, kTerminalBawaan));
  }

  // The journal's accounts and methods, so that an inactive method is refused here.
  ZV_TRY(const auto pemetaan, repository::ambil_pemetaan_akun(pool));
  MetodeJurnal metode;
  if (tempo) {
    ZV_TRY(metode.tempo, repository::ambil_metode_pembayaran(pool, "tempo"));
  } else if (bayar.bagian_non_tunai > 0) {
    ZV_TRY(metode.non_tunai, repository::ambil_metode_pembayaran(pool, metode_non_tunai_jurnal(req)));
  }
  {
    const DataJurnalPenjualan coba{req, tempo, total, bayar, awal.total_hpp, "", id_pengguna};
    ZV_TRY_VOID(susun_jurnal_penjualan(coba, pemetaan, metode));
  }

  ZV_TRY(auto tx, pool.begin());

  // Drug rows, then batch rows, each ascending; then the checks again on what is locked.
  ZV_TRY(auto tersedia, repository::daftar_id_batch_tersedia(tx, isi.id_obat));
  std::vector<std::int32_t> id_batch = isi.id_batch;
  id_batch.insert(id_batch.end(), tersedia.begin(), tersedia.end());
  std::sort(id_batch.begin(), id_batch.end());
  id_batch.erase(std::unique(id_batch.begin(), id_batch.end()), id_batch.end());
  ZV_TRY(const auto dikunci, repository::kunci_stok(tx, isi.id_obat, id_batch));
  ZV_TRY_VOID(baca_faktor(req.items, stok, [&](std::int32_t id_satuan, const std::string& id_obat) {
    return repository::ambil_faktor_kali_dipakai(tx, id_satuan, id_obat);
  }));
  ZV_TRY(auto terkunci, repository::baca_batch_terkunci(tx, id_batch));
  isi_batch(stok, terkunci, isi.id_batch);
  ZV_TRY(const AlokasiPenjualan alokasi, alokasi_keranjang(req.items, stok));

  if (tempo) {
    ZV_TRY(auto row, repository::ambil_plafon_pelanggan_untuk_diubah(tx, *req.id_pelanggan));
    ZV_TRY_VOID(cek_pembayaran_penjualan(req, tempo, total.total_netto, plafon_dari(row)));
  }

  // The session's lock (and its raised version, on another node of a cluster) holds a
  // close of it back until this sale is committed, so the close counts it. A session looked up above joins only while it is still open; one
  // named in the request is stored as sent.
  if (id_sesi) {
    ZV_TRY(auto status, repository::baca_status_sesi_terkunci(tx, *id_sesi, repository::KunciSesi::Dipakai));
    if (!req.id_sesi && status != "buka") id_sesi.reset();
  }

  ZV_TRY(const std::string nomor_nota,
         repository::buat_nomor_dokumen(tx, repository::JenisDokumen::NotaPenjualan,
                                        repository::awalan_harian("NOT-")));

  const repository::HeaderPenjualan header{
      .nomor_nota = nomor_nota,
      .id_sesi = id_sesi,
      .id_jenis_harga = req.id_jenis_harga ? std::string_view(*req.id_jenis_harga) : "UMUM",
      .jenis_penjualan = req.jenis_penjualan ? std::string_view(*req.jenis_penjualan) : "bebas",
      .tanggal_resep = tanggal_atau_null(req.tanggal_resep),
      .tanggal_jatuh_tempo = tanggal_atau_null(req.tanggal_jatuh_tempo),
      .total = total,
      .total_hpp = alokasi.total_hpp,
      .nominal_kembali = bayar.nominal_kembali,
      .id_pengguna = id_pengguna,
      .status_pembayaran = tempo ? "belum_lunas" : "lunas",
  };
  ZV_TRY_VOID(repository::simpan_header_penjualan(tx, req, header));
  if (tempo) ZV_TRY_VOID(repository::tambah_piutang_pelanggan(tx, total.total_netto, *req.id_pelanggan));

  const model::Mutasi mutasi{"penjualan", nomor_nota, "Penjualan kasir POS", id_pengguna};
  for (const auto& a : alokasi.alokasi) {
    ZV_TRY_VOID(repository::simpan_detail_penjualan(tx, nomor_nota, req.items[a.baris], a));
    ZV_TRY_VOID(keluarkan_stok(tx, dikunci, a, mutasi));
  }

  const DataJurnalPenjualan data{req, tempo, total, bayar, alokasi.total_hpp, nomor_nota, id_pengguna};
  ZV_TRY(const auto jurnal, susun_jurnal_penjualan(data, pemetaan, metode));
  ZV_TRY_VOID(service::posting_jurnal(tx, jurnal));
  ZV_TRY_VOID(tx.commit());

  return SimpanPenjualanResponse{
      .success = true,
      .nomor_nota = nomor_nota,
      .total_netto = total.total_netto,
      .nominal_kembali = bayar.nominal_kembali,
      .pesan = std::string(kPesanBerhasil),
  };
}

namespace {

std::string ekstensi_dari_kepala(std::string_view kepala) {
  if (kepala.find("image/png") != std::string_view::npos) return "png";
  if (kepala.find("image/webp") != std::string_view::npos) return "webp";
  if (kepala.find("application/pdf") != std::string_view::npos) return "pdf";
  return "jpg";
}

std::string ekstensi_dari_format(const std::optional<std::string>& format) {
  if (format && (*format == "png" || *format == "webp" || *format == "pdf" || *format == "jpg")) return *format;
  return "jpg";
}

// Writes all of `data` to a file that did not exist; EEXIST when the name is taken.
std::error_code tulis_baru(const std::filesystem::path& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return {errno, std::generic_category()};
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::error_code ec(errno, std::generic_category());
      ::close(fd);
      ::unlink(path.c_str());
      return ec;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const std::error_code ec(errno, std::generic_category());
    ::unlink(path.c_str());
    return ec;
  }
  return {};
}

}  // namespace

Hasil<model::NotaPenjualanResponse> ambil_nota_penjualan(const db::Pool& pool, std::string_view nomor_nota) {
  ZV_TRY(auto nota, repository::ambil_nota_penjualan(pool, nomor_nota));
  if (!nota) return tidak_ditemukan("Nota transaksi tidak ditemukan");
  return std::move(*nota);
}

Hasil<std::string> simpan_foto_resep(std::string_view image_base64, const std::optional<std::string>& format,
                                     const std::filesystem::path& folder) {
  if (text::trim(image_base64).empty()) return ditolak("Data gambar resep kosong");

  std::string ext;
  std::string_view data = image_base64;
  if (const auto comma = image_base64.find(','); comma != std::string_view::npos) {
    ext = ekstensi_dari_kepala(image_base64.substr(0, comma));
    data = image_base64.substr(comma + 1);
  } else {
    ext = ekstensi_dari_format(format);
  }

  auto bytes = crypto::base64_decode(text::trim(data));
  if (!bytes) return ditolak("Format Base64 gambar tidak valid: " + bytes.error());
  if (bytes->size() > kBatasFotoResep) return ditolak("Ukuran file resep melebihi batas maksimal 10MB");

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ditolak("Gagal membuat direktori penyimpanan resep: " + ec.message());

  // A new random name per attempt; an existing file is never replaced.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto uuid = crypto::uuid_v4();
    if (!uuid) return ditolak("Gagal menulis file resep ke disk: " + uuid.error());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string nama = fmt::format("RSP_{:%Y%m%d_%H%M%S}_{}.{}", local, *uuid, ext);
    ec = tulis_baru(folder / nama, *bytes);
    if (!ec) return nama;
    if (ec != std::errc::file_exists) break;
  }
  return ditolak("Gagal menulis file resep ke disk: " + ec.message());
}

// Cashier shifts.

namespace {

constexpr unsigned kKunciGanda = 1062;  // ER_DUP_ENTRY

std::string pesan_tidak_ada_shift(std::string_view id_terminal) {
  return fmt::format("Tidak ada shift kasir aktif yang ditemukan pada terminal {}", id_terminal);
}

}  // namespace

Hasil<std::int64_t> buka_shift(const db::Pool& pool, const std::string& id_pengguna, const std::string& id_terminal,
                               double saldo_awal, const std::optional<std::string>& catatan_operan) {
  // The unique key on a terminal's open session decides between openings at once; the
  // loser is answered with the winner, looked up again.
  for (int percobaan = 0;; ++percobaan) {
    ZV_TRY(const auto aktif, repository::cari_sesi_kasir_aktif(pool, id_terminal));
    if (aktif)
      return ditolak(fmt::format("Terminal {} masih memiliki shift kasir aktif (ID Sesi: {})", id_terminal, *aktif));
    auto id_sesi = repository::simpan_sesi_kasir(pool, id_pengguna, id_terminal, saldo_awal, catatan_operan);
    if (id_sesi) {
      ZV_TRY_VOID(repository::tautkan_transaksi_ke_sesi(pool, *id_sesi, id_pengguna));
      return *id_sesi;
    }
    if (id_sesi.error().code != kKunciGanda || percobaan == 2) return std::unexpected(Kesalahan(id_sesi.error()));
  }
}

Hasil<double> rekomendasi_modal_awal(const db::Pool& pool, std::string_view id_terminal) {
  ZV_TRY(const auto terakhir, repository::ambil_shift_terakhir_ditutup(pool, id_terminal));
  if (terakhir && terakhir->nominal_ditinggalkan_laci > 0) return terakhir->nominal_ditinggalkan_laci;
  ZV_TRY(const auto terpetakan, repository::saldo_awal_kas_laci_terpetakan(pool));
  if (terpetakan && *terpetakan > 0) return *terpetakan;
  ZV_TRY(const auto bawaan, repository::saldo_awal_kas_laci_bawaan(pool));
  if (bawaan && *bawaan > 0) return *bawaan;
  return 0.0;
}

Hasil<std::variant<ShiftAktifAda, ShiftAktifTidakAda>> ambil_shift_aktif(const db::Pool& pool) {
  ZV_TRY(const auto aktif, repository::cari_sesi_kasir_aktif(pool, kTerminalKasirBawaan));
  if (aktif) {
    ZV_TRY(auto rekap, repository::ambil_ringkasan_shift_aktif(pool, *aktif));
    if (!rekap) return ditolak("Data sesi aktif tidak ditemukan");
    return ShiftAktifAda{.ada_shift_aktif = true, .rekap = std::move(*rekap)};
  }
  ZV_TRY(auto terakhir, repository::ambil_shift_terakhir_ditutup(pool, kTerminalKasirBawaan));
  if (!terakhir) {
    ZV_TRY(const double modal, rekomendasi_modal_awal(pool, kTerminalKasirBawaan));
    return ShiftAktifTidakAda{.ada_shift_aktif = false, .modal_awal_rekomendasi = modal, .serah_terima_terakhir = {}};
  }
  return ShiftAktifTidakAda{
      .ada_shift_aktif = false,
      .modal_awal_rekomendasi = terakhir->nominal_ditinggalkan_laci,
      .serah_terima_terakhir =
          SerahTerimaTerakhir{
              .id_sesi_terakhir = terakhir->id_sesi,
              .id_pengguna_terakhir = std::move(terakhir->id_pengguna),
              .nama_pengguna_terakhir = std::move(terakhir->nama_pengguna),
              .waktu_tutup_terakhir = std::move(terakhir->waktu_tutup),
              .nominal_ditinggalkan_laci = terakhir->nominal_ditinggalkan_laci,
              .nominal_setor_kas_besar = terakhir->nominal_setor_kas_besar,
              .catatan_operan = std::move(terakhir->catatan_operan),
          },
  };
}

std::optional<std::string> label_alokasi(const std::optional<std::string>& pilihan_alokasi) {
  if (!pilihan_alokasi || pilihan_alokasi->empty()) return std::nullopt;
  const std::string& p = *pilihan_alokasi;
  if (p == "setor" || p == "setor_semua") return "Setor ke Kas Besar";
  if (p == "operan") return "Operan Antar Shift";
  if (p == "sebagian" || p == "bagi_sebagian") return "Setor Sebagian & Operan Sebagian";
  return p;
}

std::string catatan_tutup_shift(const std::optional<std::string>& pilihan_alokasi,
                                const std::optional<std::string>& catatan) {
  const auto label = label_alokasi(pilihan_alokasi);
  if (!label) return catatan.value_or("");
  const std::string_view isi = catatan ? text::trim(*catatan) : std::string_view{};
  if (isi.empty()) return fmt::format("[Alokasi: {}]", *label);
  return fmt::format("[Alokasi: {}] {}", *label, isi);
}

namespace {

// The entry of a difference above 0.01 either way: a shortage debits its account and
// credits the drawer, an overage the reverse.
model::JurnalBaru jurnal_selisih_kas(const model::PemetaanAkun& pemetaan, std::int64_t id_sesi, double selisih,
                                     double saldo_aktual, double seharusnya, const std::string& id_pengguna) {
  const std::string kas = model::akun_untuk(pemetaan, "kas_laci_kasir");
  const bool kurang = selisih < -0.01;
  const double jumlah = std::abs(selisih);
  model::JurnalBaru jurnal{
      .nomor_bukti = fmt::format("SHIFT-{}", id_sesi),
      .keterangan = fmt::format("SELISIH KAS {} TUTUP SHIFT KASIR #{} (FISIK: Rp {}, SEHARUSNYA: Rp {})",
                                kurang ? "KURANG" : "LEBIH", id_sesi, text::angka_pesan(saldo_aktual),
                                text::angka_pesan(seharusnya)),
      .id_pengguna = id_pengguna,
      .items = {},
  };
  if (kurang) {
    jurnal.items = {{model::akun_untuk(pemetaan, "selisih_kas_kurang"), jumlah, 0.0}, {kas, 0.0, jumlah}};
  } else {
    jurnal.items = {{kas, jumlah, 0.0}, {model::akun_untuk(pemetaan, "selisih_kas_lebih"), 0.0, jumlah}};
  }
  return jurnal;
}

}  // namespace

Hasil<model::ZReportResponse> tutup_shift(const db::Pool& pool, const std::string& id_pengguna,
                                          const TutupShiftRequest& req) {
  const std::string id_terminal = req.id_terminal.value_or(std::string(kTerminalKasirBawaan));
  const double setor = req.nominal_setor_kas_besar.value_or(0.0);
  const double ditinggalkan = req.nominal_ditinggalkan_laci.value_or(req.saldo_aktual - setor);

  ZV_TRY(const auto aktif, repository::cari_sesi_kasir_aktif(pool, id_terminal));
  if (!aktif) return ditolak(pesan_tidak_ada_shift(id_terminal));
  const std::int64_t id_sesi = *aktif;
  // Read before the transaction, which then holds only its own connection.
  ZV_TRY(const auto pemetaan, repository::ambil_pemetaan_akun(pool));

  {
    ZV_TRY(auto tx, pool.begin());
    // The session row first: a sale committing into it finishes before the figures are
    // read, and a second close waits here and then finds it closed.
    ZV_TRY(const auto status, repository::baca_status_sesi_terkunci(tx, id_sesi, repository::KunciSesi::Ubah));
    if (status != "buka") return ditolak(pesan_tidak_ada_shift(id_terminal));
    ZV_TRY(const auto ringkasan, repository::ambil_ringkasan_shift_aktif(tx, id_sesi));
    if (!ringkasan) return ditolak(fmt::format("Data sesi kasir {} tidak ditemukan", id_sesi));

    const double seharusnya = ringkasan->saldo_akhir_seharusnya;
    const double selisih = req.saldo_aktual - seharusnya;
    if (req.selisih && std::abs(*req.selisih - selisih) > 0.05)
      log::warn(kTargetPenjualan,
                "Inkonsistensi selisih shift kasir [Terminal: {}, Sesi: {}]! Klien mengklaim: {}, Server menghitung: {}",
                id_terminal, id_sesi, text::angka_pesan(*req.selisih), text::angka_pesan(selisih));

    std::string catatan = catatan_tutup_shift(req.pilihan_alokasi, req.catatan);
    const repository::TutupShift tutup{
        .total_penjualan_tunai = ringkasan->total_penjualan_tunai,
        .total_penjualan_non_tunai = ringkasan->total_penjualan_non_tunai,
        .total_pengeluaran_laci = ringkasan->total_retur_tunai,
        .saldo_akhir_seharusnya = seharusnya,
        .saldo_akhir_aktual = req.saldo_aktual,
        .selisih = selisih,
        .nominal_setor_kas_besar = setor,
        .nominal_ditinggalkan_laci = ditinggalkan,
        .status_setoran = setor > 0 ? "menunggu_verifikasi" : "tanpa_setoran",
        .catatan = catatan.empty() ? std::nullopt : std::optional<std::string>(std::move(catatan)),
    };
    ZV_TRY(const bool ditutup, repository::simpan_tutup_shift(tx, id_sesi, tutup));
    if (!ditutup) return ditolak(pesan_tidak_ada_shift(id_terminal));
    if (std::abs(selisih) > 0.01)
      ZV_TRY_VOID(service::posting_jurnal(
          tx, jurnal_selisih_kas(pemetaan, id_sesi, selisih, req.saldo_aktual, seharusnya, id_pengguna)));
    ZV_TRY_VOID(tx.commit());
  }  // the connection goes back before the report is read

  ZV_TRY(auto laporan, repository::ambil_data_z_report(pool, id_sesi));
  if (!laporan) return ditolak("Gagal mengambil data closing shift Z-Report");
  return std::move(*laporan);
}

Hasil<model::ZReportResponse> ambil_z_report(const db::Pool& pool, std::int64_t id_sesi) {
  ZV_TRY(auto laporan, repository::ambil_data_z_report(pool, id_sesi));
  if (!laporan) return tidak_ditemukan(fmt::format("Data closing shift ID {} tidak ditemukan", id_sesi));
  return std::move(*laporan);
}

// Sales returns, history and dashboard.

namespace {

// The checked items of a return with the sold lines' factors and prices, and their total.
struct ItemReturDiperiksa {
  std::vector<ItemReturRequest> items;
  double total_retur = 0;
};

// The sold lines must carry their drug, batch and factor.
Hasil<void> cek_detail_nota_retur(const std::vector<repository::DetailNotaReturRow>& lines,
                                  std::string_view nomor_nota) {
  for (const auto& d : lines) {
    const char* kolom = !d.id_obat ? "id_obat" : !d.id_batch ? "id_batch" : !d.faktor_kali ? "faktor_kali" : nullptr;
    if (kolom) return ditolak(fmt::format("Detail nota {} tidak lengkap: kolom {} kosong", nomor_nota, kolom));
  }
  return {};
}

// Every item in request order against its sold line and its locked batch. Items of the
// request that name the same drug and batch are counted together.
Hasil<ItemReturDiperiksa> periksa_item_retur(const ReturPenjualanRequest& req,
                                             const std::vector<repository::DetailNotaReturRow>& lines,
                                             std::span<const model::BatchTerkunci> dikunci) {
  ItemReturDiperiksa out;
  std::map<std::pair<std::string, std::int32_t>, double> diambil;
  for (const auto& item : req.items) {
    if (item.jumlah < 1) return ditolak("Jumlah item retur harus lebih besar dari 0");
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const repository::DetailNotaReturRow& d) {
      return *d.id_obat == item.id_obat && *d.id_batch == item.id_batch;
    });
    if (line == lines.end())
      return ditolak(fmt::format("Item obat {} batch {} tidak ditemukan pada nota transaksi {}", item.id_obat,
                                 item.id_batch, req.nomor_nota));
    const auto* batch = model::cari_terkunci(dikunci, item.id_batch);
    if (!batch || batch->id_obat != item.id_obat)
      return ditolak(fmt::format("Batch ID {} tidak ditemukan", item.id_batch));

    double& sebelumnya = diambil[{item.id_obat, item.id_batch}];
    const double sudah = line->jumlah_diretur.nilai + sebelumnya;
    const double sisa = std::max(0.0, line->jumlah_asli.nilai - sudah);
    if (static_cast<double>(item.jumlah) > sisa)
      return ditolak(fmt::format(
          "Jumlah retur untuk obat {} ({}) melebihi sisa yang dapat diretur! (Beli: {}, Sudah diretur: {}, Sisa: {})",
          item.id_obat, item.jumlah, text::angka_pesan(line->jumlah_asli.nilai), text::angka_pesan(sudah),
          text::angka_pesan(sisa)));
    sebelumnya += item.jumlah;

    ItemReturRequest checked = item;
    checked.faktor_kali = *line->faktor_kali;
    checked.harga_satuan = line->harga_satuan.nilai;
    out.total_retur += static_cast<double>(checked.jumlah) * checked.harga_satuan;
    out.items.push_back(std::move(checked));
  }
  return out;
}

// The returns's drugs (ascending, once each) and batches.
std::pair<std::vector<std::string>, std::vector<std::int32_t>> stok_retur(const std::vector<ItemReturRequest>& items) {
  std::set<std::string> obat;
  std::set<std::int32_t> batch;
  for (const auto& item : items) {
    obat.insert(item.id_obat);
    batch.insert(item.id_batch);
  }
  return {{obat.begin(), obat.end()}, {batch.begin(), batch.end()}};
}

// Steps inside the return's one transaction, in the lock order drug, batch, sale,
// customer, session, number, journal.
Hasil<std::string> simpan_transaksi_retur(const db::Pool& pool, const ReturPenjualanRequest& req,
                                          const std::string& id_pengguna,
                                          std::optional<std::int64_t> sesi_dicari,
                                          const model::PemetaanAkun& pemetaan) {
  ZV_TRY(auto tx, pool.begin());
  const auto [id_obat, id_batch] = stok_retur(req.items);
  ZV_TRY(const auto dikunci, repository::kunci_stok(tx, id_obat, id_batch));

  // The sale's row is locked before the lines and the earlier returns are read, so a
  // second return of the sale reads after the first one has committed.
  ZV_TRY(const auto header, repository::ambil_header_nota_retur(tx, req.nomor_nota));
  if (!header) return ditolak(pesan_nota_tidak_ditemukan(req.nomor_nota));
  if (header->status_pembayaran != "lunas" && req.metode_pengembalian == "tunai")
    return ditolak(fmt::format("Nota {} belum lunas (tempo). Pengembalian harus menggunakan metode potong "
                               "piutang/nota, bukan uang tunai laci kasir!",
                               req.nomor_nota));
  ZV_TRY(const auto lines, repository::ambil_detail_nota_retur(tx, req.nomor_nota));
  ZV_TRY_VOID(cek_detail_nota_retur(lines, req.nomor_nota));
  ZV_TRY(const auto checked, periksa_item_retur(req, lines, dikunci));
  const UangRetur uang = hitung_uang_retur(checked.total_retur, header->total_bruto, header->pembulatan);

  const bool potong_piutang = retur_potong_piutang(req.metode_pengembalian) && req.id_pelanggan.has_value();
  if (potong_piutang) ZV_TRY_VOID(repository::ambil_plafon_pelanggan_untuk_diubah(tx, *req.id_pelanggan));

  // The session's lock (and its raised version, on another node of a cluster) holds a
  // close of it back until this return is committed, so the close counts it. A session found by lookup is charged only while it is still
  // open; one named in the request is stored as sent.
  std::optional<std::int64_t> id_sesi = req.id_sesi;
  if (id_sesi) {
    ZV_TRY_VOID(repository::baca_status_sesi_terkunci(tx, *id_sesi, repository::KunciSesi::Dipakai));
  } else if (sesi_dicari) {
    ZV_TRY(const auto status,
           repository::baca_status_sesi_terkunci(tx, *sesi_dicari, repository::KunciSesi::Dipakai));
    if (status == "buka") id_sesi = sesi_dicari;
  }

  ZV_TRY(const std::string nomor,
         repository::buat_nomor_dokumen(tx, repository::JenisDokumen::ReturPenjualan,
                                        repository::awalan_harian("RJ-")));
  ZV_TRY_VOID(repository::simpan_header_retur(tx, req, {nomor, id_sesi, uang.total_retur, id_pengguna}));

  const std::string keterangan = fmt::format("Retur nota {}: {}", req.nomor_nota, req.alasan);
  const model::Mutasi mutasi{"retur_jual", nomor, keterangan, id_pengguna};
  for (const auto& item : checked.items) {
    const std::int64_t dasar = static_cast<std::int64_t>(item.faktor_kali) * item.jumlah;
    ZV_TRY_VOID(repository::simpan_detail_retur(tx, nomor, item, dasar));
    const auto* batch = model::cari_terkunci(dikunci, item.id_batch);
    ZV_TRY_VOID(stok::tambah_stok(tx, *batch, static_cast<double>(dasar), false, std::nullopt, mutasi));
  }

  if (potong_piutang) ZV_TRY_VOID(repository::kurangi_piutang_pelanggan(tx, uang.pengembalian, *req.id_pelanggan));

  ZV_TRY_VOID(service::posting_jurnal(tx, susun_jurnal_retur(req, uang, nomor, id_pengguna, pemetaan)));
  ZV_TRY_VOID(tx.commit());
  return nomor;
}

}  // namespace

std::string pesan_nota_tidak_ditemukan(std::string_view nomor_nota) {
  return fmt::format("Nota transaksi {} tidak ditemukan", nomor_nota);
}

UangRetur hitung_uang_retur(double total_retur, double total_bruto, double pembulatan) {
  const double rasio = total_bruto > 0 ? std::min(1.0, total_retur / total_bruto) : 0.0;
  // std::round takes halves away from zero; a share that would take more than the
  // return is worth keeps the refund at 0.
  const double bagian = std::max(std::round(rasio * pembulatan), -total_retur);
  return {total_retur, bagian, total_retur + bagian};
}

bool retur_potong_piutang(std::string_view metode_pengembalian) {
  return metode_pengembalian == "potong_nota" || metode_pengembalian == "potong_piutang";
}

model::JurnalBaru susun_jurnal_retur(const ReturPenjualanRequest& req, const UangRetur& uang,
                                     std::string_view nomor_retur, std::string_view id_pengguna,
                                     const model::PemetaanAkun& pemetaan) {
  model::JurnalBaru j;
  j.nomor_bukti = std::string(nomor_retur);
  j.keterangan = fmt::format("RETUR PENJUALAN {} (NOTA: {})", nomor_retur, req.nomor_nota);
  j.id_pengguna = std::string(id_pengguna);
  j.items.push_back({model::akun_untuk(pemetaan, "pendapatan_jual_bebas"), uang.total_retur, 0});
  if (uang.bagian_pembulatan > 0.001)
    j.items.push_back({model::akun_untuk(pemetaan, "pendapatan_pembulatan"), uang.bagian_pembulatan, 0});
  else if (uang.bagian_pembulatan < -0.001)
    j.items.push_back({model::akun_untuk(pemetaan, "beban_pembulatan"), 0, -uang.bagian_pembulatan});
  std::string_view akun = "kas_laci_kasir";
  if (req.metode_pengembalian == "transfer") akun = "bank_utama";
  else if (retur_potong_piutang(req.metode_pengembalian)) akun = "piutang_usaha";
  j.items.push_back({model::akun_untuk(pemetaan, akun), 0, uang.pengembalian});
  return j;
}

Hasil<std::string> simpan_retur_penjualan(const db::Pool& pool, const ReturPenjualanRequest& req,
                                          const std::string& id_pengguna) {
  if (text::trim(req.nomor_nota).empty()) return ditolak("Nomor nota tidak boleh kosong");
  if (req.items.empty()) return ditolak("Item retur tidak boleh kosong");
  if (text::trim(req.alasan).empty()) return ditolak("Alasan retur harus dicantumkan");

  std::optional<std::int64_t> sesi_dicari;
  if (!req.id_sesi) {
    ZV_TRY(sesi_dicari, repository::cari_sesi_kasir_aktif(pool, kTerminalKasirBawaan));
  }
  ZV_TRY(const auto pemetaan, repository::ambil_pemetaan_akun(pool));
  return simpan_transaksi_retur(pool, req, id_pengguna, sesi_dicari, pemetaan);
}

Hasil<std::vector<model::RiwayatPenjualanRow>> daftar_riwayat_penjualan(const db::Pool& pool, std::int64_t limit,
                                                                        std::int64_t offset) {
  return repository::daftar_riwayat_penjualan(pool, limit, offset);
}

Hasil<std::vector<model::ReturPenjualanRow>> daftar_retur_penjualan(const db::Pool& pool, std::int32_t batas) {
  return repository::daftar_retur_penjualan(pool, batas);
}

Hasil<std::vector<model::PenjualanHarianRow>> ambil_penjualan_harian(const db::Pool& pool, std::int64_t hari) {
  return repository::ambil_penjualan_harian(pool, hari);
}

Hasil<std::vector<model::TopObatRow>> ambil_top_obat(const db::Pool& pool, std::int64_t batas) {
  return repository::ambil_top_obat(pool, batas);
}

}  // namespace zenvaro::service
