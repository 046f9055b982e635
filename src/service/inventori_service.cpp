#include "service/inventori_service.hpp"

#include <unordered_map>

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

}  // namespace zenvaro::service
