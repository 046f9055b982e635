#include "service/penjualan_service.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <system_error>

#include "log/log.hpp"
#include "repository/batch_repository.hpp"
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

// The unit factor of every line; inside the transaction with a shared lock, so a unit
// changed or removed meanwhile is seen as it is now.
Hasil<void> baca_faktor(db::Executor sql, const std::vector<CartItemRequest>& items, StokKeranjang& stok,
                        bool kunci_berbagi) {
  stok.faktor.clear();
  for (const auto& item : items) {
    const auto kunci = std::make_pair(item.id_obat, item.id_satuan);
    if (stok.faktor.contains(kunci)) continue;
    ZV_TRY(auto f, repository::ambil_faktor_kali(sql, item.id_satuan, item.id_obat, kunci_berbagi));
    if (f) stok.faktor.emplace(kunci, *f);
  }
  return {};
}

// Unit factors of every line, then the batches; on the pool, before the transaction.
Hasil<StokKeranjang> baca_stok_awal(const db::Pool& pool, const std::vector<CartItemRequest>& items,
                                    const IsiKeranjang& isi) {
  StokKeranjang stok;
  ZV_TRY_VOID(baca_faktor(pool, items, stok, false));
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
Hasil<void> keluarkan_stok(db::Transaction& tx, const std::vector<repository::BatchTerkunci>& dikunci,
                           const AlokasiBatch& a, const repository::Mutasi& mutasi) {
  const auto* batch = repository::cari_terkunci(dikunci, a.id_batch);
  if (!batch) return ditolak(fmt::format("Batch ID {} tidak ditemukan", a.id_batch));
  ZV_TRY(const bool dikurangi, repository::kurangi_stok_penjualan(tx, *batch, a.jumlah_satuan_dasar, mutasi));
  if (dikurangi) return {};
  ZV_TRY(const double sisa, repository::sisa_stok_terkunci(tx, a.id_batch));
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
  ZV_TRY_VOID(baca_faktor(tx, req.items, stok, true));
  ZV_TRY(auto terkunci, repository::baca_batch_terkunci(tx, id_batch));
  isi_batch(stok, terkunci, isi.id_batch);
  ZV_TRY(const AlokasiPenjualan alokasi, alokasi_keranjang(req.items, stok));

  if (tempo) {
    ZV_TRY(auto row, repository::ambil_plafon_pelanggan_untuk_diubah(tx, *req.id_pelanggan));
    ZV_TRY_VOID(cek_pembayaran_penjualan(req, tempo, total.total_netto, plafon_dari(row)));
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

  const repository::Mutasi mutasi{"penjualan", nomor_nota, "Penjualan kasir POS", id_pengguna};
  for (const auto& a : alokasi.alokasi) {
    ZV_TRY_VOID(repository::simpan_detail_penjualan(tx, nomor_nota, req.items[a.baris], a));
    ZV_TRY_VOID(keluarkan_stok(tx, dikunci, a, mutasi));
  }

  const DataJurnalPenjualan data{req, tempo, total, bayar, alokasi.total_hpp, nomor_nota, id_pengguna};
  ZV_TRY(const auto jurnal, susun_jurnal_penjualan(data, pemetaan, metode));
  ZV_TRY_VOID(repository::posting_jurnal(tx, jurnal));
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

}  // namespace zenvaro::service
