#include "service/inventori_service.hpp"

#include <array>
#include <fmt/format.h>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "repository/obat_repository.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace {

template <class T>
using PerObat = std::unordered_map<std::string, std::vector<T>>;

// Rows gathered by the exact id of their drug, in the statement's order.
template <class T, class F>
PerObat<std::invoke_result_t<F, T&&>> kelompokkan(std::vector<T> rows, F&& ubah) {
  PerObat<std::invoke_result_t<F, T&&>> out;
  for (auto& row : rows) {
    auto& list = out[row.id_obat];
    list.push_back(ubah(std::move(row)));
  }
  return out;
}

template <class T>
std::vector<T> ambil(PerObat<T>& map, const std::string& id) {
  auto it = map.find(id);
  if (it == map.end()) return {};
  return std::move(it->second);
}

model::SatuanObatResponse satuan_dari(repository::SatuanObatRow&& r) {
  return {r.id_satuan, std::move(r.nama_satuan), r.faktor_kali, r.harga_beli, std::move(r.barcode),
          r.apakah_satuan_beli, r.apakah_satuan_jual, r.harga_umum, r.harga_grosir, r.harga_mitra, r.harga_karyawan};
}

std::optional<double> angka(const std::optional<db::Angka>& a) {
  if (!a) return std::nullopt;
  return a->nilai;
}

model::BatchObatResponse batch_dari(repository::BatchAktifRow&& r) {
  return {r.id_batch, std::move(r.nomor_batch), std::move(r.tgl_exp), r.sisa_stok,
          angka(r.h_beli), angka(r.margin_p), angka(r.h_jual), std::move(r.status_batch)};
}

model::ObatResponse obat_dari(repository::ObatRow&& r) {
  model::ObatResponse o;
  o.id_obat = std::move(r.id_obat);
  o.nama_obat = std::move(r.nama_obat);
  o.id_kategori = r.id_kategori;
  o.nama_kategori = std::move(r.nama_kategori);
  o.id_golongan = r.id_golongan;
  o.nama_golongan = std::move(r.nama_golongan);
  o.satuan_dasar = std::move(r.satuan_dasar);
  o.stok_minimal = r.stok_minimal;
  o.stok_sekarang = r.stok_sekarang;
  o.margin_jual_persen = r.margin_jual_persen;
  o.lokasi_rak = std::move(r.lokasi_rak);
  o.kandungan_zat_aktif = std::move(r.kandungan_zat_aktif);
  o.indikasi_singkat = std::move(r.indikasi_singkat);
  o.aturan_pakai_default = std::move(r.aturan_pakai_default);
  o.kondisi_penyimpanan = std::move(r.kondisi_penyimpanan);
  o.status_aktif = r.status_aktif == 1;
  return o;
}

// The name rule of the vocabularies: trimmed, and not empty.
Hasil<std::string_view> nama_wajib(std::string_view nama, std::string_view pesan_kosong) {
  auto t = text::trim(nama);
  if (t.empty()) return ditolak(std::string(pesan_kosong));
  return t;
}

}  // namespace

Hasil<std::vector<model::ObatResponse>> daftar_obat(const db::Pool& pool, std::optional<std::string_view> q,
                                                    std::optional<std::int32_t> kategori_id,
                                                    std::optional<std::int32_t> indikasi_id,
                                                    std::optional<std::int8_t> status_aktif) {
  repository::FilterObat filter{.kategori_id = kategori_id, .indikasi_id = indikasi_id, .status_aktif = status_aktif};
  if (q) {
    auto t = text::trim(*q);
    if (!t.empty()) filter.q = t;
  }
  ZV_TRY(auto tx, pool.begin_read_only());
  ZV_TRY(auto rows, repository::daftar_obat(tx, filter));
  if (rows.empty()) return std::vector<model::ObatResponse>{};

  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(r.id_obat);
  ZV_TRY(auto satuan, repository::daftar_satuan_obat(tx, ids));
  ZV_TRY(auto batch, repository::daftar_batch_aktif(tx, ids));
  ZV_TRY(auto indikasi, repository::daftar_indikasi_obat(tx, ids));
  ZV_TRY_VOID(tx.commit());

  auto satuan_per = kelompokkan(std::move(satuan), satuan_dari);
  auto batch_per = kelompokkan(std::move(batch), batch_dari);
  auto indikasi_per =
      kelompokkan(std::move(indikasi), [](repository::IndikasiObatRow&& r) { return std::move(r.nama_indikasi); });

  std::vector<model::ObatResponse> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    model::ObatResponse o = obat_dari(std::move(row));
    o.satuan_list = ambil(satuan_per, o.id_obat);
    o.batch_aktif = ambil(batch_per, o.id_obat);
    o.daftar_indikasi = ambil(indikasi_per, o.id_obat);
    out.push_back(std::move(o));
  }
  return out;
}

Hasil<std::string> cari_id_obat_dari_barcode(const db::Pool& pool, std::string_view code) {
  ZV_TRY(auto id, repository::cari_id_obat_dari_barcode(pool, code));
  if (!id) return tidak_ditemukan("Barcode tidak terdaftar");
  return std::move(*id);
}

Hasil<std::vector<repository::GolonganObatRow>> daftar_golongan_obat(const db::Pool& pool) {
  ZV_TRY(auto rows, repository::daftar_golongan_obat(pool));
  return rows;
}

Hasil<std::int64_t> tambah_golongan_obat(const db::Pool& pool, const TambahGolonganRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_golongan, "Nama golongan obat tidak boleh kosong"));
  ZV_TRY(auto id, repository::tambah_golongan_obat(pool, nama));
  return id;
}

Hasil<std::vector<repository::KategoriObatRow>> daftar_kategori_obat(const db::Pool& pool) {
  ZV_TRY(auto rows, repository::daftar_kategori_obat(pool));
  return rows;
}

Hasil<std::int64_t> tambah_kategori_obat(const db::Pool& pool, const TambahKategoriRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_kategori, "Nama kategori obat tidak boleh kosong"));
  ZV_TRY(auto id, repository::tambah_kategori_obat(pool, nama, req.keterangan));
  return id;
}

namespace {
constexpr std::string_view kNamaSatuanKosong = "Nama satuan kemasan tidak boleh kosong";
}  // namespace

Hasil<std::vector<repository::MasterSatuanRow>> daftar_master_satuan(const db::Pool& pool) {
  ZV_TRY(auto rows, repository::daftar_master_satuan(pool));
  return rows;
}

Hasil<std::int32_t> tambah_master_satuan(const db::Pool& pool, const TambahMasterSatuanRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_satuan, kNamaSatuanKosong));
  ZV_TRY(auto id, repository::tambah_master_satuan(pool, nama, req.keterangan));
  return static_cast<std::int32_t>(id);
}

Hasil<void> update_master_satuan(const db::Pool& pool, std::int32_t id, const UpdateMasterSatuanRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_satuan, kNamaSatuanKosong));
  ZV_TRY_VOID(repository::update_master_satuan(pool, id, nama, req.keterangan, req.status_aktif));
  return {};
}

Hasil<void> nonaktifkan_master_satuan(const db::Pool& pool, std::int32_t id) {
  ZV_TRY_VOID(repository::nonaktifkan_master_satuan(pool, id));
  return {};
}

Hasil<std::vector<repository::MasterIndikasiRow>> daftar_master_indikasi(const db::Pool& pool) {
  ZV_TRY(auto rows, repository::daftar_master_indikasi(pool));
  return rows;
}

Hasil<repository::MasterIndikasiRow> tambah_master_indikasi(const db::Pool& pool, const TambahIndikasiRequest& req) {
  ZV_TRY(auto nama, nama_wajib(req.nama_indikasi, "Nama indikasi / keluhan wajib diisi"));
  const std::string kategori = req.kategori_keluhan.value_or("Umum");
  ZV_TRY(auto row, repository::tambah_master_indikasi(pool, nama, kategori, req.deskripsi));
  return row;
}

// Drug creation, update, deactivation and reactivation.

namespace {

constexpr std::array<std::string_view, 4> kTingkatHarga{"UMUM", "GROSIR", "MITRA", "KARYAWAN"};

// The four tier prices of a unit, in the order of kTingkatHarga. A tier that is not
// given takes the general price, and so does one for which `pakai_umum` holds.
template <class PakaiUmum>
std::array<double, 4> harga_tingkat(const SatuanInputRequest& u, PakaiUmum pakai_umum) {
  auto tingkat = [&](const std::optional<double>& v) { return v && !pakai_umum(*v) ? *v : u.harga_umum; };
  return {u.harga_umum, tingkat(u.harga_grosir), tingkat(u.harga_mitra), tingkat(u.harga_karyawan)};
}

repository::SatuanTulis satuan_tulis(const SatuanInputRequest& u) {
  return repository::SatuanTulis{std::string(text::trim(u.nama_satuan)), u.faktor_kali, u.harga_beli, u.barcode,
                                 u.apakah_satuan_beli.value, u.apakah_satuan_jual.value};
}

// Same bytes once A to Z are read as a to z, on either side.
bool nama_sama_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Each stored unit is claimed by at most one element: first by id, in list order, then
// by name among the units still unclaimed. The stored id per element, or none.
std::vector<std::optional<std::int32_t>> cocokkan_satuan(const std::vector<SatuanInputRequest>& list,
                                                        const std::vector<repository::SatuanTersimpan>& stored) {
  std::vector<std::optional<std::int32_t>> match(list.size());
  std::vector<bool> claimed(stored.size(), false);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].id_satuan) continue;
    for (std::size_t k = 0; k < stored.size(); ++k)
      if (!claimed[k] && stored[k].id_satuan == *list[i].id_satuan) {
        claimed[k] = true;
        match[i] = stored[k].id_satuan;
        break;
      }
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (match[i]) continue;
    const std::string_view t = text::trim(list[i].nama_satuan);
    for (std::size_t k = 0; k < stored.size(); ++k)
      if (!claimed[k] && nama_sama_ascii(stored[k].nama_upper, t)) {
        claimed[k] = true;
        match[i] = stored[k].id_satuan;
        break;
      }
  }
  return match;
}

Hasil<void> tulis_link_indikasi(db::Executor sql, std::string_view id_obat, const std::vector<std::int32_t>& ids) {
  for (std::int32_t id : ids) ZV_TRY_VOID(repository::tambah_link_indikasi(sql, id_obat, id));
  return {};
}

Hasil<void> rekonsiliasi_satuan(db::Transaction& tx, std::string_view id_obat,
                                const std::vector<SatuanInputRequest>& list) {
  ZV_TRY(const auto stored, repository::kunci_satuan_obat(tx, id_obat));
  const auto match = cocokkan_satuan(list, stored);
  std::unordered_set<std::int32_t> kept;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& u = list[i];
    std::int32_t id = 0;
    if (match[i]) {
      id = *match[i];
      ZV_TRY_VOID(repository::update_satuan(tx, id, id_obat, satuan_tulis(u)));
    } else {
      ZV_TRY(id, repository::insert_satuan(tx, id_obat, satuan_tulis(u)));
    }
    kept.insert(id);
    const auto harga = harga_tingkat(u, [](double v) { return v <= 0; });
    for (std::size_t k = 0; k < kTingkatHarga.size(); ++k)
      ZV_TRY_VOID(repository::upsert_harga_satuan(tx, id, kTingkatHarga[k], harga[k]));
  }
  for (const auto& s : stored) {
    if (kept.contains(s.id_satuan)) continue;
    ZV_TRY(const auto referensi, repository::hitung_referensi_satuan(tx, s.id_satuan));
    if (referensi > 0) ZV_TRY_VOID(repository::pensiunkan_satuan(tx, id_obat, s.id_satuan));
    else ZV_TRY_VOID(repository::hapus_satuan(tx, s.id_satuan));
  }
  return {};
}

Hasil<void> ubah_status(const db::Pool& pool, std::string_view id_obat, std::int8_t status) {
  const std::string_view id = text::trim(id_obat);
  if (id.empty()) return ditolak("Kode obat tidak boleh kosong");
  ZV_TRY(const auto n, repository::ubah_status_aktif_obat(pool, id, status));
  if (n == 0) return tidak_ditemukan(fmt::format("Obat dengan ID {} tidak ditemukan", id_obat));
  return {};
}

}  // namespace

Hasil<void> cek_daftar_satuan(const std::vector<SatuanInputRequest>& list) {
  if (list.empty()) return ditolak("Minimal 1 satuan kemasan obat harus didaftarkan");
  std::set<std::string> seen;
  bool ada_dasar = false;
  int beli = 0, jual = 0;
  for (const auto& u : list) {
    const std::string_view t = text::trim(u.nama_satuan);
    if (t.empty()) return ditolak("Nama kemasan satuan tidak boleh kosong");
    if (!seen.insert(text::lower(t)).second)
      return ditolak(fmt::format("Nama kemasan '{}' terdaftar lebih dari satu kali. Setiap kemasan harus unik.", t));
    if (u.faktor_kali < 1) return ditolak(fmt::format("Faktor kali untuk kemasan '{}' harus minimal 1", t));
    if (u.harga_beli < 0) return ditolak(fmt::format("Harga beli modal untuk kemasan '{}' tidak boleh negatif", t));
    if (u.harga_umum < 0) return ditolak(fmt::format("Harga jual umum untuk kemasan '{}' tidak boleh negatif", t));
    if (u.faktor_kali == 1) ada_dasar = true;
    if (u.apakah_satuan_beli) ++beli;
    if (u.apakah_satuan_jual) ++jual;
  }
  if (!ada_dasar) return ditolak("Harus ada minimal 1 kemasan satuan dasar dengan faktor kali = 1");
  if (beli != 1) return ditolak("Harus ada tepat 1 kemasan sebagai satuan pembelian utama (default SP)");
  if (jual == 0) return ditolak("Minimal 1 kemasan harus diizinkan untuk dijual di kasir (checklist Jual)");
  return {};
}

Hasil<void> tambah_obat(const db::Pool& pool, const TambahObatRequest& req) {
  const std::string_view id = text::trim(req.id_obat);
  if (id.empty()) return ditolak("Kode obat wajib diisi");
  const std::string_view nama = text::trim(req.nama_obat);
  if (nama.empty()) return ditolak("Nama obat wajib diisi");
  ZV_TRY_VOID(cek_daftar_satuan(req.satuan_list));

  ZV_TRY(auto tx, pool.begin());
  ZV_TRY_VOID(repository::insert_obat(tx, repository::ObatBaru{
                                              .id_obat = std::string(id),
                                              .nama_obat = std::string(nama),
                                              .id_kategori = req.id_kategori,
                                              .id_golongan = req.id_golongan,
                                              .satuan_dasar = req.satuan_dasar,
                                              .stok_minimal = req.stok_minimal,
                                              .margin_jual_persen = req.margin_jual_persen.value_or(25.0),
                                              .lokasi_rak = req.lokasi_rak,
                                              .kandungan_zat_aktif = req.kandungan_zat_aktif,
                                              .indikasi_singkat = req.indikasi_singkat,
                                              .aturan_pakai_default = req.aturan_pakai_default,
                                              .kondisi_penyimpanan = req.kondisi_penyimpanan.value_or("suhu_ruang"),
                                          }));
  if (req.id_indikasi_list) ZV_TRY_VOID(tulis_link_indikasi(tx, id, *req.id_indikasi_list));
  for (const auto& u : req.satuan_list) {
    ZV_TRY(const auto id_satuan, repository::insert_satuan(tx, id, satuan_tulis(u)));
    const auto harga = harga_tingkat(u, [](double v) { return v < 0; });
    for (std::size_t k = 0; k < kTingkatHarga.size(); ++k)
      ZV_TRY_VOID(repository::insert_harga_satuan(tx, id_satuan, kTingkatHarga[k], harga[k]));
  }
  ZV_TRY_VOID(tx.commit());
  return {};
}

Hasil<void> update_obat(const db::Pool& pool, std::string_view id_obat, const UpdateObatRequest& req) {
  if (text::trim(id_obat).empty()) return ditolak("Kode obat tidak boleh kosong");
  const std::string_view nama = text::trim(req.nama_obat);
  if (nama.empty()) return ditolak("Nama obat tidak boleh kosong");
  if (req.stok_minimal && *req.stok_minimal < 0) return ditolak("Stok minimal tidak boleh bernilai negatif");
  if (req.margin_jual_persen && *req.margin_jual_persen < 0)
    return ditolak("Target margin penjualan tidak boleh bernilai negatif");
  if (req.satuan_list) ZV_TRY_VOID(cek_daftar_satuan(*req.satuan_list));

  ZV_TRY(auto tx, pool.begin());
  ZV_TRY(const auto n, repository::update_obat_row(tx, id_obat, nama, req));
  if (n == 0) return tidak_ditemukan(fmt::format("Obat dengan ID {} tidak ditemukan", id_obat));
  if (req.id_satuan_beli_default) {
    ZV_TRY(const bool milik, repository::satuan_milik_obat(tx, *req.id_satuan_beli_default, id_obat));
    if (!milik)
      return ditolak(fmt::format("Satuan beli default {} bukan kemasan obat ini", *req.id_satuan_beli_default));
  }
  if (req.id_indikasi_list) {
    ZV_TRY_VOID(repository::hapus_link_indikasi(tx, id_obat));
    ZV_TRY_VOID(tulis_link_indikasi(tx, id_obat, *req.id_indikasi_list));
  }
  if (req.satuan_list) ZV_TRY_VOID(rekonsiliasi_satuan(tx, id_obat, *req.satuan_list));
  ZV_TRY_VOID(tx.commit());
  return {};
}

Hasil<void> nonaktifkan_obat(const db::Pool& pool, std::string_view id_obat) { return ubah_status(pool, id_obat, 0); }
Hasil<void> aktifkan_obat(const db::Pool& pool, std::string_view id_obat) { return ubah_status(pool, id_obat, 1); }

}  // namespace zenvaro::service
