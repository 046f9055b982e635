/*
 * Lists drugs with their units, batches and indications, finds a drug by barcode, and creates,
 * changes, deactivates or reactivates drugs. The list reads flat rows for all drugs found and
 * joins them in memory by drug id. Writes check the request before a transaction is opened, then
 * write the drug's row before its links, units and prices. An update compares the submitted units
 * with the stored ones to decide which to change, add, retire or delete.
 */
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

constexpr std::string_view kTarget = "zenvaro::service::inventori_service";
// Locking reads lock only the rows they find: no gap of an index is held against the
// writers of other drugs.
constexpr db::OpsiTransaksi kOpsi{.target = kTarget, .isolasi = db::Isolasi::ReadCommitted};

template <class T>
using PerObat = std::unordered_map<std::string, std::vector<T>>;

// Rows gathered by the exact id of their drug, in the statement's order.
template <class T>
PerObat<T> kelompokkan(std::vector<model::BarisObat<T>> rows) {
  PerObat<T> out;
  for (auto& row : rows) out[row.id_obat].push_back(std::move(row.isi));
  return out;
}

// Moves the group out of the map, so it is to be asked for once per id. A drug without rows gets
// an empty list.
template <class T>
std::vector<T> ambil(PerObat<T>& map, const std::string& id) {
  auto it = map.find(id);
  if (it == map.end()) return {};
  return std::move(it->second);
}

}  // namespace

Hasil<std::vector<model::ObatResponse>> daftar_obat(const db::Pool& pool, std::optional<std::string_view> q,
                                                    std::optional<std::int32_t> kategori_id,
                                                    std::optional<std::int32_t> indikasi_id,
                                                    std::optional<std::int8_t> status_aktif) {
  model::FilterObat filter{.kategori_id = kategori_id, .indikasi_id = indikasi_id, .status_aktif = status_aktif};
  if (q) {
    auto t = text::trim(*q);
    // A blank search text leaves the filter unset, so it does not narrow the list.
    if (!t.empty()) filter.q = t;
  }
  // The drugs and their three detail lists are read in one transaction, with one statement per
  // kind instead of one per drug.
  ZV_TRY(auto tx, pool.begin_read_only());
  ZV_TRY(auto rows, repository::daftar_obat(tx, filter));
  // Without drugs there are no ids to ask for, so the detail reads are skipped.
  if (rows.empty()) return std::vector<model::ObatResponse>{};

  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(r.id_obat);
  ZV_TRY(auto satuan, repository::daftar_satuan_obat(tx, ids));
  ZV_TRY(auto batch, repository::daftar_batch_aktif(tx, ids));
  ZV_TRY(auto indikasi, repository::daftar_indikasi_obat(tx, ids));
  ZV_TRY_VOID(tx.commit());

  auto satuan_per = kelompokkan(std::move(satuan));
  auto batch_per = kelompokkan(std::move(batch));
  auto indikasi_per = kelompokkan(std::move(indikasi));
  // Drugs keep the order of the first query; the maps serve only for look-up, so their own order
  // does not matter.
  for (auto& o : rows) {
    o.satuan_list = ambil(satuan_per, o.id_obat);
    o.batch_aktif = ambil(batch_per, o.id_obat);
    o.daftar_indikasi = ambil(indikasi_per, o.id_obat);
  }
  return rows;
}

Hasil<std::string> cari_id_obat_dari_barcode(const db::Pool& pool, std::string_view code) {
  ZV_TRY(auto id, repository::cari_id_obat_dari_barcode(pool, code));
  // A failed query has already returned above; an empty result means that the code is unknown.
  if (!id) return tidak_ditemukan("Barcode tidak terdaftar");
  return std::move(*id);
}

// Drug creation, update, deactivation and reactivation.

namespace {

// Prices are paired with these names by index, so the order must stay that of harga_tingkat.
constexpr std::array<std::string_view, 4> kTingkatHarga{"UMUM", "GROSIR", "MITRA", "KARYAWAN"};

// The four tier prices of a unit, in the order of kTingkatHarga. A tier that is not
// given takes the general price, and so does one for which `pakai_umum` holds.
template <class PakaiUmum>
std::array<double, 4> harga_tingkat(const model::SatuanInputRequest& u, PakaiUmum pakai_umum) {
  // The callers differ on zero. With a general price of 5000 and a wholesale price of 0, creation
  // keeps the 0 because it replaces only negative values, while an update stores 5000.
  auto tingkat = [&](const std::optional<double>& v) { return v && !pakai_umum(*v) ? *v : u.harga_umum; };
  return {u.harga_umum, tingkat(u.harga_grosir), tingkat(u.harga_mitra), tingkat(u.harga_karyawan)};
}

// Only an absent value becomes nothing; an empty string stays a given, empty text. The view is
// valid as long as the request is.
std::optional<std::string_view> teks(const std::optional<std::string>& t) {
  if (!t) return std::nullopt;
  return std::string_view(*t);
}

// The values are given by position, so they must follow the field order of model::SatuanTulis. The
// name is trimmed here, as it is in the checks and the matching.
model::SatuanTulis satuan_tulis(const model::SatuanInputRequest& u) {
  return {text::trim(u.nama_satuan), u.faktor_kali, u.harga_beli, teks(u.barcode), u.apakah_satuan_beli.value,
          u.apakah_satuan_jual.value};
}

// Absent fields are passed on as absent, not replaced by defaults. `nama` arrives trimmed and
// checked by update_obat.
model::PerubahanObat perubahan_dari(const model::UpdateObatRequest& r, std::string_view nama) {
  return {.nama_obat = nama,
          .id_kategori = r.id_kategori,
          .id_golongan = r.id_golongan,
          .satuan_dasar = teks(r.satuan_dasar),
          .lokasi_rak = teks(r.lokasi_rak),
          .kandungan_zat_aktif = teks(r.kandungan_zat_aktif),
          .indikasi_singkat = teks(r.indikasi_singkat),
          .stok_minimal = r.stok_minimal,
          .margin_jual_persen = r.margin_jual_persen,
          .aturan_pakai_default = teks(r.aturan_pakai_default),
          .kondisi_penyimpanan = teks(r.kondisi_penyimpanan),
          .status_aktif = r.status_aktif,
          .id_satuan_beli_default = r.id_satuan_beli_default};
}

// Each stored unit is claimed by at most one element: first by id, in list order, then
// by name among the units still unclaimed. The stored id per element, or none.
std::vector<std::optional<std::int32_t>> cocokkan_satuan(const std::vector<model::SatuanInputRequest>& list,
                                                        const std::vector<model::SatuanTersimpan>& stored) {
  std::vector<std::optional<std::int32_t>> match(list.size());
  std::vector<bool> claimed(stored.size(), false);
  // Ids go first over the whole list, so that a name cannot take a unit that a later element asks
  // for by id. With TABLET stored as 1, the list "Tablet" without id and "Strip" with id 1 renames
  // unit 1 to Strip and leaves "Tablet" unmatched, to be inserted.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].id_satuan) continue;
    for (std::size_t k = 0; k < stored.size(); ++k)
      if (!claimed[k] && stored[k].id_satuan == *list[i].id_satuan) {
        claimed[k] = true;
        match[i] = stored[k].id_satuan;
        break;
      }
  }
  // Elements whose id is unknown or already claimed also get here and may still match by name. The
  // comparison ignores ASCII case.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (match[i]) continue;
    const std::string_view t = text::trim(list[i].nama_satuan);
    for (std::size_t k = 0; k < stored.size(); ++k)
      if (!claimed[k] && text::sama_ascii(stored[k].nama_upper, t)) {
        claimed[k] = true;
        match[i] = stored[k].id_satuan;
        break;
      }
  }
  return match;
}

// The drug's links become the list's ids (each once): links the list leaves out are
// deleted by their key, ids it adds are inserted in list order. The caller holds the
// drug's row, which every writer of its links locks first.
Hasil<void> ganti_link_indikasi(db::Transaction& tx, std::string_view id_obat, const std::vector<std::int32_t>& ids) {
  ZV_TRY(const auto lama, repository::daftar_link_indikasi(tx, id_obat));
  const std::unordered_set<std::int32_t> baru(ids.begin(), ids.end());
  // `ada` first holds the links that stay and then also the ones added, so one set skips both
  // existing and repeated ids. Stored 1 and 2 with the list 2, 3, 3 deletes 1, keeps 2 and inserts
  // 3 once. An empty list removes every link.
  std::unordered_set<std::int32_t> ada;
  for (std::int32_t id : lama) {
    if (baru.contains(id)) ada.insert(id);
    else ZV_TRY_VOID(repository::hapus_link_indikasi(tx, id_obat, id));
  }
  for (std::int32_t id : ids)
    if (ada.insert(id).second) ZV_TRY_VOID(repository::tambah_link_indikasi(tx, id_obat, id));
  return {};
}

// A unit nobody refers to goes with its prices, each row by its key.
Hasil<void> hapus_satuan(db::Transaction& tx, std::int32_t id_satuan) {
  // Prices go before the unit, so that none is left pointing at a unit that is gone.
  ZV_TRY(const auto tingkat, repository::daftar_tingkat_harga(tx, id_satuan));
  for (const auto& t : tingkat) ZV_TRY_VOID(repository::hapus_harga_satuan(tx, id_satuan, t));
  ZV_TRY_VOID(repository::hapus_satuan(tx, id_satuan));
  return {};
}

// Expects a list that passed cek_daftar_satuan; an empty one would remove all of the drug's stored
// units. The stored units are read through the locking query before matching, and the matches are
// made on that state alone.
Hasil<void> rekonsiliasi_satuan(db::Transaction& tx, std::string_view id_obat,
                                const std::vector<model::SatuanInputRequest>& list) {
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
    // Updated and new ids both count as kept; only stored units that no element claimed reach the
    // second loop.
    kept.insert(id);
    const auto harga = harga_tingkat(u, [](double v) { return v <= 0; });
    // All four tiers are written for each unit, whether it is new or already stored, so a tier the
    // request omits is set to the general price and does not keep its old value.
    for (std::size_t k = 0; k < kTingkatHarga.size(); ++k)
      ZV_TRY_VOID(repository::upsert_harga_satuan(tx, id, kTingkatHarga[k], harga[k]));
  }
  for (const auto& s : stored) {
    if (kept.contains(s.id_satuan)) continue;
    // A unit that other rows still refer to is retired, since deleting it would break those
    // references; only an unreferenced one is deleted.
    ZV_TRY(const auto referensi, repository::hitung_referensi_satuan(tx, s.id_satuan));
    if (referensi > 0) ZV_TRY_VOID(repository::pensiunkan_satuan(tx, id_obat, s.id_satuan));
    else ZV_TRY_VOID(hapus_satuan(tx, s.id_satuan));
  }
  return {};
}

Hasil<void> ubah_status(const db::Pool& pool, std::string_view id_obat, std::int8_t status) {
  const std::string_view id = text::trim(id_obat);
  if (id.empty()) return ditolak("Kode obat tidak boleh kosong");
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        ZV_TRY(const auto n, repository::ubah_status_aktif_obat(tx, id, status));
        // No affected row is taken to mean that the drug does not exist. The message repeats the
        // id as it was given, while the statement used the trimmed one.
        if (n == 0) return tidak_ditemukan(fmt::format("Obat dengan ID {} tidak ditemukan", id_obat));
        return {};
      },
      kOpsi);
}

}  // namespace

// The first broken rule ends the check, with unit rules before rules on the whole list. Both
// creation and update run it before a transaction is opened. Tier prices other than the general
// one are not checked, because harga_tingkat replaces negative ones.
Hasil<void> cek_daftar_satuan(const std::vector<model::SatuanInputRequest>& list) {
  if (list.empty()) return ditolak("Minimal 1 satuan kemasan obat harus didaftarkan");
  std::set<std::string> seen;
  bool ada_dasar = false;
  int beli = 0, jual = 0;
  for (const auto& u : list) {
    const std::string_view t = text::trim(u.nama_satuan);
    if (t.empty()) return ditolak("Nama kemasan satuan tidak boleh kosong");
    // Names are compared trimmed and in lower case, so "Box" and " box " collide.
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
  // Exactly one purchase unit is required, while several may be sold and several may have factor
  // 1.
  if (beli != 1) return ditolak("Harus ada tepat 1 kemasan sebagai satuan pembelian utama (default SP)");
  if (jual == 0) return ditolak("Minimal 1 kemasan harus diizinkan untuk dijual di kasir (checklist Jual)");
  return {};
}

Hasil<void> tambah_obat(const db::Pool& pool, const model::TambahObatRequest& req) {
  const std::string_view id = text::trim(req.id_obat);
  if (id.empty()) return ditolak("Kode obat wajib diisi");
  const std::string_view nama = text::trim(req.nama_obat);
  if (nama.empty()) return ditolak("Nama obat wajib diisi");
  ZV_TRY_VOID(cek_daftar_satuan(req.satuan_list));

  const model::ObatBaru obat{
      .id_obat = id,
      .nama_obat = nama,
      .id_kategori = req.id_kategori,
      .id_golongan = req.id_golongan,
      .satuan_dasar = req.satuan_dasar,
      .stok_minimal = req.stok_minimal,
      .margin_jual_persen = req.margin_jual_persen.value_or(25.0),
      .lokasi_rak = teks(req.lokasi_rak),
      .kandungan_zat_aktif = teks(req.kandungan_zat_aktif),
      .indikasi_singkat = teks(req.indikasi_singkat),
      .aturan_pakai_default = teks(req.aturan_pakai_default),
      .kondisi_penyimpanan = req.kondisi_penyimpanan ? std::string_view(*req.kondisi_penyimpanan) : "suhu_ruang",
  };
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        // The drug goes in first because the links and units carry its id, and each unit goes
        // before its prices because these need the number returned by the insert.
        ZV_TRY_VOID(repository::insert_obat(tx, obat));
        if (req.id_indikasi_list)
          for (std::int32_t id_indikasi : *req.id_indikasi_list)
            ZV_TRY_VOID(repository::tambah_link_indikasi(tx, id, id_indikasi));
        for (const auto& u : req.satuan_list) {
          ZV_TRY(const auto id_satuan, repository::insert_satuan(tx, id, satuan_tulis(u)));
          const auto harga = harga_tingkat(u, [](double v) { return v < 0; });
          for (std::size_t k = 0; k < kTingkatHarga.size(); ++k)
            ZV_TRY_VOID(repository::insert_harga_satuan(tx, id_satuan, kTingkatHarga[k], harga[k]));
        }
        return {};
      },
      kOpsi);
}

Hasil<void> update_obat(const db::Pool& pool, std::string_view id_obat, const model::UpdateObatRequest& req) {
  if (text::trim(id_obat).empty()) return ditolak("Kode obat tidak boleh kosong");
  const std::string_view nama = text::trim(req.nama_obat);
  if (nama.empty()) return ditolak("Nama obat tidak boleh kosong");
  // Limits apply only to values that are present, as an absent one requests no change to check.
  if (req.stok_minimal && *req.stok_minimal < 0) return ditolak("Stok minimal tidak boleh bernilai negatif");
  if (req.margin_jual_persen && *req.margin_jual_persen < 0)
    return ditolak("Target margin penjualan tidak boleh bernilai negatif");
  if (req.satuan_list) ZV_TRY_VOID(cek_daftar_satuan(*req.satuan_list));

  const model::PerubahanObat perubahan = perubahan_dari(req, nama);
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        // The drug's row first; from here on every row is written under its key as stored.
        ZV_TRY(const auto tersimpan, repository::kunci_obat(tx, id_obat));
        if (!tersimpan) return tidak_ditemukan(fmt::format("Obat dengan ID {} tidak ditemukan", id_obat));
        // The stored spelling of the key replaces the caller's for all later statements, so links
        // and units are written under exactly the id the drug has.
        const std::string_view id = *tersimpan;
        ZV_TRY_VOID(repository::update_obat_row(tx, id, perubahan));
        if (req.id_satuan_beli_default) {
          // Ownership is checked against the units as stored before the list below is reconciled.
          // The drug's row has already been updated by then, so a refusal relies on
          // dalam_transaksi not committing after a failure.
          ZV_TRY(const bool milik, repository::satuan_milik_obat(tx, *req.id_satuan_beli_default, id));
          if (!milik)
            return ditolak(fmt::format("Satuan beli default {} bukan kemasan obat ini", *req.id_satuan_beli_default));
        }
        // An absent list leaves links or units untouched. A present but empty indication list
        // clears the links, whereas an empty unit list was refused before the transaction.
        if (req.id_indikasi_list) ZV_TRY_VOID(ganti_link_indikasi(tx, id, *req.id_indikasi_list));
        if (req.satuan_list) ZV_TRY_VOID(rekonsiliasi_satuan(tx, id, *req.satuan_list));
        return {};
      },
      kOpsi);
}

// Both directions change only the status, 0 or 1, through the same path; the drug's units, prices
// and links are not touched here.
Hasil<void> nonaktifkan_obat(const db::Pool& pool, std::string_view id_obat) { return ubah_status(pool, id_obat, 0); }
Hasil<void> aktifkan_obat(const db::Pool& pool, std::string_view id_obat) { return ubah_status(pool, id_obat, 1); }

}  // namespace zenvaro::service
