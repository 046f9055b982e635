/*
 * Turns raw spreadsheet rows into either a preview with a verdict per row or stored drugs with
 * units and prices. Both paths first take the same snapshot of registered keys, categories,
 * classes and resolved codes, then walk the rows in order while remembering the names and barcodes
 * seen, so an earlier row wins over a later duplicate. The preview completes and judges each row;
 * the execution applies its own skip tests, creates categories as it goes and writes the remaining
 * drugs together at the end. A process-wide lock covers the execution from snapshot to write.
 */
#include "service/impor_obat_service.hpp"

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "repository/impor_obat_repository.hpp"
#include "repository/kosakata_repository.hpp"
#include "repository/obat_repository.hpp"
#include "service/impor_obat_aturan.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {

constexpr std::string_view kTarget = "zenvaro::service::impor_obat_service";
constexpr db::OpsiTransaksi kOpsi{.target = kTarget, .isolasi = db::Isolasi::ReadCommitted};
// The margin in percent for a row that gives none and from whose prices none is derived.
constexpr double kMarginBawaan = 25;
constexpr double kStokMinimalBawaan = 10.0;
constexpr std::string_view kKeteranganKategoriBaru = "Dibuat otomatis dari impor Excel";

// Held by an execution from its look-ups to its commit.
std::timed_mutex impor_berjalan;

// What preview and execution judge against, read in the same order by both.
struct Gambaran {
  // Names and ids are looked up here by lower-case key, barcodes by their trimmed text.
  model::KunciObatTerdaftar terdaftar;
  std::vector<model::EntriCocok> golongan;
  std::vector<model::EntriCocok> kategori;
  // The two defaults stay 1 only when the table is empty; otherwise ambil_gambaran takes the first
  // row the repository returns.
  std::int32_t golongan_bawaan = 1;
  std::int32_t kategori_bawaan = 1;
  model::KodeObatImpor kode;
  // The pointers refer to strings inside `kode.galat`, so that list must not be changed once they
  // are set.
  std::vector<const std::string*> galat_kode;  // per row, null without one
};

// Each look-up that fails ends the function with its failure, so no row is judged against a
// partial snapshot. The codes come last because they need both the registered ids and the highest
// number.
Hasil<Gambaran> ambil_gambaran(const db::Pool& pool, const std::vector<model::ItemImportObatRaw>& items) {
  Gambaran g;
  ZV_TRY(g.terdaftar, repository::ambil_kunci_obat_terdaftar(pool));
  ZV_TRY(const auto golongan, repository::daftar_golongan_obat(pool));
  ZV_TRY(const auto kategori, repository::daftar_kategori_obat(pool));
  ZV_TRY(const auto tertinggi, repository::ambil_max_nomor_obat(pool));
  g.golongan = siapkan_golongan(golongan);
  g.kategori = siapkan_kategori(kategori);
  if (!golongan.empty()) g.golongan_bawaan = golongan.front().id_golongan;
  if (!kategori.empty()) g.kategori_bawaan = kategori.front().id_kategori;
  g.kode = hitung_kode_obat_impor(items, g.terdaftar.id, tertinggi);
  // One slot per row lets the callers test row i directly, while `kode.galat` lists only the rows
  // that have an error.
  g.galat_kode.assign(items.size(), nullptr);
  for (const auto& [i, pesan] : g.kode.galat) g.galat_kode[i] = &pesan;
  return g;
}

// A given text that is not blank, trimmed.
std::optional<std::string_view> terisi(const std::optional<std::string>& t) {
  if (!t) return std::nullopt;
  const auto s = text::trim(*t);
  if (s.empty()) return std::nullopt;
  return s;
}

// A given text that is not blank, as given.
std::optional<std::string_view> apa_adanya(const std::optional<std::string>& t) {
  if (!terisi(t)) return std::nullopt;
  return std::string_view(*t);
}

// The preview's verdict on one row ---------------------------------------------------

struct Temuan {
  std::vector<std::string> galat;
  std::vector<std::string> peringatan;
};

// What the file has shown so far: names in lower case, barcodes trimmed.
struct TerlihatDiFile {
  std::unordered_set<std::string> nama;
  std::unordered_set<std::string> barcode;
};

// Judges the row's prices and completes its margin or sale price in place.
void nilai_harga(model::ItemImportObatRaw& r, Temuan& t) {
  const double beli = r.harga_beli_dasar;
  const double jual = r.harga_jual_umum;
  if (jual > 0) {
    if (beli > jual)
      t.peringatan.push_back(fmt::format("Harga jual umum (Rp {}) lebih rendah dari harga beli (Rp {}) - potensi rugi",
                                         text::angka_pesan(jual), text::angka_pesan(beli)));
    // The cost must be above zero because margin_turunan divides by it. A sale below cost gives a
    // negative margin: 1000 and 900 give -10.
    if (!r.margin_persen && beli > 0) r.margin_persen = margin_turunan(beli, jual);
  } else if (beli > 0) {
    const double m = r.margin_persen.value_or(kMarginBawaan);
    const double baru = hitung_harga_jual_otomatis(beli, m);
    r.harga_jual_umum = baru;
    // The margin used is written back, so the completed row shows the one its price came from.
    r.margin_persen = m;
    t.peringatan.push_back(
        fmt::format("Harga jual umum dihitung otomatis dari HPP + target margin {:.0f}%: Rp {:.0f}", m, baru));
  } else {
    t.galat.emplace_back("Harga jual umum dasar harus lebih dari Rp 0");
  }
}

// A barcode's check against the database and the file; it joins the file's when it passes.
void nilai_barcode(std::string_view barcode, std::string_view label_terdaftar, std::string_view label_duplikat,
                   const Gambaran& g, TerlihatDiFile& file, Temuan& t) {
  // Base and larger units share one set, so a row that repeats its base barcode on the larger unit
  // is reported as a duplicate. The labels arrive as parameters, which is why they need
  // fmt::runtime; each must hold exactly one placeholder.
  std::string kunci(barcode);
  if (g.terdaftar.barcode.contains(kunci)) t.galat.push_back(fmt::format(fmt::runtime(label_terdaftar), barcode));
  else if (file.barcode.contains(kunci)) t.galat.push_back(fmt::format(fmt::runtime(label_duplikat), barcode));
  else file.barcode.insert(std::move(kunci));
}

void nilai_satuan_besar(const model::ItemImportObatRaw& r, const Gambaran& g, TerlihatDiFile& file, Temuan& t) {
  const auto besar = terisi(r.satuan_besar);
  // Without a larger unit its factor and barcode are not looked at.
  if (!besar) return;
  // A missing factor becomes 0 and so meets the same error as a factor below 1.
  const std::int32_t f = r.faktor_kali_besar.value_or(0);
  const std::string_view dasar = text::trim(r.satuan_dasar);
  if (f < 1) {
    t.galat.push_back(
        fmt::format("Satuan besar '{}' harus memiliki faktor kali minimal 1 (isi per satuan besar)", *besar));
  } else if (text::sama_ascii(*besar, dasar)) {
    // The same name with content 1 adds nothing to the base unit and only warns; with any other
    // factor one name would stand for two quantities, which is an error.
    if (f == 1)
      t.peringatan.push_back(fmt::format(
          "Satuan besar '{}' sama dengan satuan dasar '{}' (isi 1), kemasan tambahan diabaikan", *besar, dasar));
    else
      t.galat.push_back(fmt::format("Nama satuan besar '{}' tidak boleh sama dengan satuan dasar '{}'", *besar, dasar));
  } else if (f == 1) {
    t.peringatan.push_back(
        fmt::format("Kemasan luar 1:1 terdeteksi (1 {} = 1 {}), didukung penuh", *besar, dasar));
  }
  // The barcode is checked even when the unit itself already has an error, so the user sees both
  // messages at once.
  if (const auto bc = terisi(r.barcode_besar))
    nilai_barcode(*bc, "Barcode besar '{}' sudah terdaftar di database", "Barcode besar '{}' duplikat di dalam file ini",
                  g, file, t);
}

// The verdict on row i; the row becomes its `data`, completed: its resolved code, and the
// margin and sale price that the price rules derive.
model::PreviewImportItemResponse nilai_baris(std::size_t i, model::ItemImportObatRaw r, const Gambaran& g,
                                             TerlihatDiFile& file) {
  model::PreviewImportItemResponse out{.no_baris = static_cast<std::int64_t>(i + 1)};
  Temuan t;

  if (g.galat_kode[i]) t.galat.push_back(*g.galat_kode[i]);
  // The resolved code is empty only when the numbering is exhausted; the row then keeps what it
  // came with. A refused code stays visible beside its error.
  if (!g.kode.kode[i].empty()) r.kode_obat = g.kode.kode[i];

  const std::string_view nama = text::trim(r.nama_obat);
  if (nama.empty()) {
    t.galat.emplace_back("Nama obat wajib diisi");
  } else {
    std::string kunci = text::lower(nama);
    if (g.terdaftar.nama.contains(kunci))
      t.galat.push_back(fmt::format("Nama obat '{}' sudah ada di database", nama));
    else if (file.nama.contains(kunci))
      t.galat.push_back(fmt::format("Nama obat '{}' duplikat di dalam file ini", nama));
    else
      file.nama.insert(std::move(kunci));
  }

  if (text::is_blank(r.satuan_dasar)) t.galat.emplace_back("Satuan dasar/terkecil wajib diisi (misal: Tablet, Botol)");
  if (r.harga_beli_dasar < 0) t.galat.emplace_back("Harga beli dasar tidak boleh bernilai negatif");
  nilai_harga(r, t);
  if (const auto bc = terisi(r.barcode_dasar))
    nilai_barcode(*bc, "Barcode '{}' sudah terdaftar di obat lain dalam database",
                  "Barcode '{}' duplikat di dalam file ini", g, file, t);
  nilai_satuan_besar(r, g, file, t);

  if (!r.golongan_bpom) {
    t.peringatan.emplace_back("Golongan BPOM tidak diisi, akan diatur ke default");
  } else {
    // A text that is present but blank has an empty normal form, finds nothing and is reported as
    // not recognised, not as missing.
    out.id_golongan_terpetakan = cari_golongan_cocok(*r.golongan_bpom, g.golongan);
    if (!out.id_golongan_terpetakan)
      t.peringatan.push_back(
          fmt::format("Golongan BPOM '{}' tidak dikenali, akan diatur ke default", *r.golongan_bpom));
  }
  if (!r.kategori) {
    t.peringatan.emplace_back("Kategori obat tidak diisi, akan diatur ke Umum");
  } else {
    out.id_kategori_terpetakan = cari_kategori_cocok(*r.kategori, g.kategori);
    if (!out.id_kategori_terpetakan)
      t.peringatan.push_back(fmt::format("Kategori '{}' belum ada di database, akan otomatis dibuat", *r.kategori));
  }

  // Errors win over warnings, and the warnings of a row with errors are not shown.
  if (!t.galat.empty()) {
    out.status = model::kStatusError;
    out.pesan = std::move(t.galat);
  } else if (!t.peringatan.empty()) {
    out.status = model::kStatusWarning;
    out.pesan = std::move(t.peringatan);
  } else {
    out.status = model::kStatusValid;
    out.pesan = {"Semua data valid"};
  }
  // The move comes last because `nama` is a view into `r`.
  out.data = std::move(r);
  return out;
}

// The execution's preparation ----------------------------------------------------------

model::SatuanImpor satuan_dasar(const model::ItemImportObatRaw& r, std::string_view nama, double beli, double jual,
                                double m, bool beli_di_sini) {
  model::SatuanImpor s{.satuan = {.nama_satuan = nama,
                                  .faktor_kali = 1,
                                  .harga_beli = uang::sen(beli),
                                  .barcode = apa_adanya(r.barcode_dasar),
                                  .apakah_satuan_beli = beli_di_sini,
                                  .apakah_satuan_jual = true}};
  // The factors are the shares of the margin. A cost of 10000 with 25 percent gives 12000 for 0.8,
  // 11800 for 0.7 (117.5 hundreds rounded up) and 11300 for 0.5.
  const std::array<std::pair<const std::optional<double>*, double>, 3> tingkat{
      {{&r.harga_jual_grosir, 0.8}, {&r.harga_jual_mitra, 0.7}, {&r.harga_jual_karyawan, 0.5}}};
  // Slot 0 is the general price and the tiers follow from slot 1. tulis_impor pairs the slots with
  // model::kTingkatHargaImpor by position, so the two orders must agree.
  s.harga[0] = uang::sen(jual);
  for (std::size_t k = 0; k < tingkat.size(); ++k) {
    const auto& [diberikan, faktor] = tingkat[k];
    s.harga[k + 1] = uang::sen(*diberikan ? **diberikan : harga_tingkat_otomatis(beli, m, faktor));
  }
  return s;
}

model::SatuanImpor satuan_besar(const model::ItemImportObatRaw& r, std::string_view nama, std::int32_t f, double beli,
                                double jual) {
  model::SatuanImpor s{.satuan = {.nama_satuan = nama,
                                  .faktor_kali = f,
                                  .harga_beli = uang::sen(beli * f),
                                  .barcode = apa_adanya(r.barcode_besar),
                                  .apakah_satuan_beli = true,
                                  .apakah_satuan_jual = true}};
  // The other tiers are fixed discounts on this price and do not use the margin. Ten units at 1300
  // give 13000, then 12350, 12090 and 11700.
  const double umum = uang::sen(r.harga_jual_box_umum ? *r.harga_jual_box_umum : f * jual);
  s.harga = {umum, uang::sen(0.95 * umum), uang::sen(0.93 * umum), uang::sen(0.90 * umum)};
  return s;
}

// Categories that the run creates, by trimmed name in lower case: a name that no
// category can match (no letter or digit) is still created only once.
using KategoriBaru = std::unordered_map<std::string, std::int32_t>;

// Tries the match first, then the names already created in this run, and only then creates. It
// changes both `g.kategori` and `dibuat`, so the result for a row depends on the rows before it.
std::int32_t kategori_baris(const db::Pool& pool, const model::ItemImportObatRaw& r, Gambaran& g,
                            KategoriBaru& dibuat) {
  if (!r.kategori) return g.kategori_bawaan;
  if (auto id = cari_kategori_cocok(*r.kategori, g.kategori)) return *id;
  const auto nama = terisi(r.kategori);
  if (!nama) return g.kategori_bawaan;
  auto kunci = text::lower(*nama);
  if (auto it = dibuat.find(kunci); it != dibuat.end()) return it->second;
  // A failed creation leaves the row in the default category.
  auto id = db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) {
        return repository::tambah_kategori_obat(tx, *nama, std::string(kKeteranganKategoriBaru));
      },
      kOpsi);
  // Nothing is remembered after a failure, so a later row with the same name tries the creation
  // again.
  if (!id) return g.kategori_bawaan;
  const auto baru = static_cast<std::int32_t>(*id);
  // Joining the snapshot lets later rows match the new category by its normal form, so a different
  // spelling need not create another.
  g.kategori.push_back(entri_cocok(baru, *nama));
  dibuat.emplace(std::move(kunci), baru);
  return baru;
}

// The drug of row i, or nothing when the row is skipped. Categories it needs are created
// on the pool.
std::optional<model::ObatImpor> siapkan_obat(const db::Pool& pool, std::size_t i, const model::ItemImportObatRaw& r,
                                             Gambaran& g, TerlihatDiFile& diterima, KategoriBaru& dibuat) {
  // All skip tests come before the first change of state. A skipped row therefore reserves no name
  // or barcode and creates no category: if the first "Paracetamol" lacks a base unit, a second one
  // can still be accepted.
  if (g.galat_kode[i]) return std::nullopt;
  const std::string_view nama = text::trim(r.nama_obat);
  if (nama.empty()) return std::nullopt;
  std::string kunci_nama = text::lower(nama);
  if (g.terdaftar.nama.contains(kunci_nama) || diterima.nama.contains(kunci_nama)) return std::nullopt;
  const double beli = r.harga_beli_dasar;
  double jual = r.harga_jual_umum;
  // One price above zero is enough; past this line a missing sale price means that the cost is
  // positive.
  if (jual <= 0 && beli <= 0) return std::nullopt;
  const std::string_view dasar = text::trim(r.satuan_dasar);
  if (dasar.empty()) return std::nullopt;
  const auto barcode = terisi(r.barcode_dasar);
  if (barcode) {
    const std::string k(*barcode);
    if (g.terdaftar.barcode.contains(k) || diterima.barcode.contains(k)) return std::nullopt;
  }

  // A given margin wins, then one derived from the prices. A sale price below cost derives none
  // here, and the default stays.
  double m = kMarginBawaan;
  if (r.margin_persen) m = *r.margin_persen;
  else if (beli > 0 && jual >= beli) m = margin_turunan(beli, jual);
  if (jual <= 0) jual = hitung_harga_jual_otomatis(beli, m);

  diterima.nama.insert(std::move(kunci_nama));
  if (barcode) diterima.barcode.emplace(*barcode);

  std::int32_t id_golongan = g.golongan_bawaan;
  if (r.golongan_bpom)
    if (auto id = cari_golongan_cocok(*r.golongan_bpom, g.golongan)) id_golongan = *id;
  const std::int32_t id_kategori = kategori_baris(pool, r, g, dibuat);

  const auto besar = terisi(r.satuan_besar);
  // A larger unit named like the base, or without a factor of at least 1, is left out and the drug
  // goes in with its base unit alone. This flag also settles which unit is the purchase unit, so
  // each drug has exactly one.
  const bool ada_besar =
      besar && !text::sama_ascii(*besar, dasar) && r.faktor_kali_besar && *r.faktor_kali_besar >= 1;

  model::ObatImpor o{
      .obat = {.id_obat = g.kode.kode[i],
               .nama_obat = nama,
               .id_kategori = id_kategori,
               .id_golongan = id_golongan,
               .satuan_dasar = dasar,
               .stok_minimal = uang::kuantitas(r.stok_minimal.value_or(kStokMinimalBawaan)),
               .margin_jual_persen = m,
               .lokasi_rak = apa_adanya(r.lokasi_rak),
               .kandungan_zat_aktif = apa_adanya(r.kandungan_zat_aktif),
               .indikasi_singkat = apa_adanya(r.indikasi_singkat),
               .aturan_pakai_default = apa_adanya(r.aturan_pakai_default),
               .kondisi_penyimpanan = "suhu_ruang"},
      .dasar = satuan_dasar(r, dasar, beli, jual, m, !ada_besar)};
  if (ada_besar) o.besar = satuan_besar(r, *besar, *r.faktor_kali_besar, beli, jual);
  return o;
}

// Every drug, unit, price and default purchase unit of the run in one transaction.
Hasil<void> tulis_impor(const db::Pool& pool, const std::vector<model::ObatImpor>& siap) {
  std::vector<model::ObatBaru> obat;
  std::vector<model::SatuanBaru> satuan;
  obat.reserve(siap.size());
  satuan.reserve(siap.size() * 2);
  // The base unit goes in before the larger one; the ids are told apart further down by this order
  // alone.
  for (const auto& d : siap) {
    obat.push_back(d.obat);
    satuan.push_back({d.obat.id_obat, d.dasar.satuan});
    if (d.besar) satuan.push_back({d.obat.id_obat, d.besar->satuan});
  }
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        ZV_TRY_VOID(repository::insert_obat_banyak(tx, obat));
        ZV_TRY(const auto id_awal, repository::insert_satuan_banyak(tx, satuan));
        // The units as the database numbered them; a drug's base unit was written first.
        ZV_TRY(const auto tersimpan, repository::daftar_satuan_sejak(tx, id_awal));
        // The rows read back are grouped by drug and looked up only by this run's ids, so units of
        // other drugs among them have no effect. The keys are views, so `tersimpan` has to outlive
        // the map.
        std::unordered_map<std::string_view, std::vector<std::int32_t>> per_obat;
        per_obat.reserve(siap.size());
        for (const auto& s : tersimpan) per_obat[s.id_obat].push_back(s.id_satuan);

        std::vector<model::HargaSatuanBaru> harga;
        std::vector<std::int32_t> satuan_beli;
        harga.reserve(satuan.size() * model::kTingkatHargaImpor.size());
        satuan_beli.reserve(siap.size());
        auto tambah_harga = [&](std::int32_t id_satuan, const model::SatuanImpor& s) {
          for (std::size_t k = 0; k < model::kTingkatHargaImpor.size(); ++k)
            harga.push_back({id_satuan, model::kTingkatHargaImpor[k], s.harga[k]});
        };
        for (const auto& d : siap) {
          const auto it = per_obat.find(d.obat.id_obat);
          // The count must be exact before the ids are used by position; otherwise prices could go
          // to the wrong unit.
          if (it == per_obat.end() || it->second.size() != (d.besar ? 2u : 1u))
            return gagal_internal(fmt::format("Satuan obat {} tidak terbaca kembali setelah disimpan", d.obat.id_obat));
          const auto& id = it->second;
          tambah_harga(id[0], d.dasar);
          if (d.besar) tambah_harga(id[1], *d.besar);
          // The last id is the larger unit when there is one and the base unit otherwise, which
          // agrees with the purchase flags set in siapkan_obat.
          satuan_beli.push_back(id.back());
        }
        ZV_TRY_VOID(repository::insert_harga_satuan_banyak(tx, harga));
        ZV_TRY_VOID(repository::setel_satuan_beli_default(tx, satuan_beli));
        return {};
      },
      kOpsi);
}

}  // namespace

Hasil<model::PreviewImportResponse> preview_import_obat(const db::Pool& pool,
                                                        std::vector<model::ItemImportObatRaw> items) {
  // The snapshot is taken before the loop moves the rows out of `items`.
  ZV_TRY(const auto g, ambil_gambaran(pool, items));
  model::PreviewImportResponse out;
  out.total_baris = static_cast<std::int64_t>(items.size());
  out.items.reserve(items.size());
  TerlihatDiFile file;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto item = nilai_baris(i, std::move(items[i]), g, file);
    // Rows with warnings count as valid too, so valid and error add up to the total and the
    // warning count is a part of valid.
    if (item.status == model::kStatusError) ++out.total_error;
    else ++out.total_valid;
    if (item.status == model::kStatusWarning) ++out.total_peringatan;
    out.items.push_back(std::move(item));
  }
  return out;
}

Hasil<model::EksekusiImportResponse> eksekusi_import_obat(const db::Pool& pool,
                                                          const std::vector<model::ItemImportObatRaw>& items,
                                                          std::chrono::milliseconds tunggu) {
  if (items.empty()) return ditolak("Daftar obat yang akan diimpor kosong");
  // The lock is released on every way out, including the early returns of the look-ups and the
  // write.
  std::unique_lock<std::timed_mutex> satu_saja(impor_berjalan, std::defer_lock);
  if (!satu_saja.try_lock_for(tunggu)) return ditolak("import obat lain sedang berjalan");

  // Taken under the lock, so the keys include what the previous execution in this process stored.
  // It is not const because new categories are added to it.
  ZV_TRY(auto g, ambil_gambaran(pool, items));
  std::vector<model::ObatImpor> siap;
  siap.reserve(items.size());
  TerlihatDiFile diterima;
  KategoriBaru dibuat;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (auto o = siapkan_obat(pool, i, items[i], g, diterima, dibuat)) siap.push_back(std::move(*o));

  model::EksekusiImportResponse out;
  out.total_dilewati = static_cast<std::int64_t>(items.size() - siap.size());
  // No transaction is opened for nothing. No category was created either, since that happens only
  // for accepted rows.
  if (siap.empty()) return out;
  ZV_TRY_VOID(tulis_impor(pool, siap));
  // Ids and the success count are filled in only after the write has succeeded; of five rows with
  // two skipped, they report three.
  out.daftar_id_obat.reserve(siap.size());
  for (const auto& d : siap) out.daftar_id_obat.emplace_back(d.obat.id_obat);
  out.total_berhasil = static_cast<std::int64_t>(siap.size());
  return out;
}

}  // namespace zenvaro::service
