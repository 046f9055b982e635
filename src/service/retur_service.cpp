/*
 * Takes sold goods back: checks a return against its sale, restores the stock, settles the refund
 * and posts the entry. simpan_retur_penjualan runs it in one transaction: it takes the locks, lets
 * periksa_item_retur replace the request's factors and prices with those of the sold lines, and
 * derives the refund with hitung_uang_retur. That one UangRetur then feeds the return's header,
 * the customer's balance and the journal, so the three agree. The quantity check relies on the
 * locks being held before the sold lines are read.
 */
#include "service/retur_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "model/kode_tersimpan.hpp"
#include "model/stok.hpp"
#include "repository/batch_repository.hpp"
#include "repository/jurnal_repository.hpp"
#include "repository/kunci_obat_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "repository/pelanggan_repository.hpp"
#include "repository/retur_repository.hpp"
#include "service/jurnal_service.hpp"
#include "service/mutasi_stok_service.hpp"
#include "service/shift_service.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {

inline constexpr std::string_view kTargetRetur = "zenvaro::service::penjualan_service";

// The checked items of a return with the sold lines' factors and prices, and their total.
struct ItemReturDiperiksa {
  std::vector<model::ItemReturRequest> items;
  double total_retur = 0;
};

// The sold lines must carry their drug, batch and factor.
Hasil<void> cek_detail_nota_retur(const std::vector<model::DetailNotaReturRow>& lines, std::string_view nomor_nota) {
  // Must run before periksa_item_retur, which dereferences these three optionals without testing
  // them. The first empty column of the first incomplete line is the one named.
  for (const auto& d : lines) {
    const char* kolom = !d.id_obat ? "id_obat" : !d.id_batch ? "id_batch" : !d.faktor_kali ? "faktor_kali" : nullptr;
    if (kolom) return ditolak(fmt::format("Detail nota {} tidak lengkap: kolom {} kosong", nomor_nota, kolom));
  }
  return {};
}

// Every item in request order against its sold line and its locked batch, by the drug
// as stored; messages name it as the request does. Items of the request that name the
// same drug and batch are counted together.
Hasil<ItemReturDiperiksa> periksa_item_retur(const model::ReturPenjualanRequest& req,
                                             const std::vector<model::DetailNotaReturRow>& lines,
                                             std::span<const model::BatchTerkunci> dikunci,
                                             const model::KodeTersimpan& kode) {
  ItemReturDiperiksa out;
  // Quantity this request has taken so far, by drug and batch. The sold lines know only of earlier
  // returns, so without it two items for one line could together exceed what was sold.
  std::map<std::pair<std::string, std::int32_t>, double> diambil;
  for (const auto& item : req.items) {
    if (item.jumlah < 1) return ditolak("Jumlah item retur harus lebih besar dari 0");
    const std::string& id_obat = kode.dari(item.id_obat);
    // Compares with the drug code as stored, since the request may spell it otherwise; the
    // messages below keep the request's spelling.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const model::DetailNotaReturRow& d) {
      return *d.id_obat == id_obat && *d.id_batch == item.id_batch;
    });
    if (line == lines.end())
      return ditolak(fmt::format("Item obat {} batch {} tidak ditemukan pada nota transaksi {}", item.id_obat,
                                 item.id_batch, req.nomor_nota));
    const auto* batch = model::cari_terkunci(dikunci, item.id_batch);
    // A batch counts only if it was among the locked ones and belongs to this drug.
    // simpan_retur_penjualan relies on this when it looks the batch up again to add stock.
    if (!batch || batch->id_obat != id_obat) return ditolak(fmt::format("Batch ID {} tidak ditemukan", item.id_batch));

    // A reference into the map, starting at 0 for a new pair, so the addition further down is seen
    // by the next item of the same pair.
    double& sebelumnya = diambil[{id_obat, item.id_batch}];
    // With 10 sold, 3 returned earlier and two items of 4 in the request, the first finds 7 left
    // and passes. The second counts 3 + 4 = 7 as returned, finds 3 left and is refused.
    const double sudah = line->jumlah_diretur.nilai + sebelumnya;
    const double sisa = std::max(0.0, line->jumlah_asli.nilai - sudah);
    if (static_cast<double>(item.jumlah) > sisa)
      return ditolak(fmt::format(
          "Jumlah retur untuk obat {} ({}) melebihi sisa yang dapat diretur! (Beli: {}, Sudah diretur: {}, Sisa: {})",
          item.id_obat, item.jumlah, text::angka_pesan(line->jumlah_asli.nilai), text::angka_pesan(sudah),
          text::angka_pesan(sisa)));
    sebelumnya += item.jumlah;

    // The factor and price in the request are overwritten with those of the sale, so stock and
    // refund follow what was sold. Here `jumlah` is in the sold unit, as is the price.
    model::ItemReturRequest checked = item;
    checked.id_obat = id_obat;
    checked.faktor_kali = *line->faktor_kali;
    checked.harga_satuan = line->harga_satuan.nilai;
    // Rounded at each addition, so the total stays in cents and no fraction builds up over many
    // items.
    out.total_retur = uang::sen(out.total_retur + static_cast<double>(checked.jumlah) * checked.harga_satuan);
    out.items.push_back(std::move(checked));
  }
  return out;
}

}  // namespace

std::string pesan_nota_tidak_ditemukan(std::string_view nomor_nota) {
  return fmt::format("Nota transaksi {} tidak ditemukan", nomor_nota);
}

// Gives the return its proportional part of the sale's rounding. For a gross of 99700 rounded by
// +300, a return of 49850 has ratio 0.5, a share of 150 and a refund of 50000. The ratio is capped
// at 1, so a return takes no more than the whole rounding, and a gross of 0 gives no share instead
// of a division by zero. A return of 100 with a rounding of -300 has its share held at -100 and
// refunds 0.
model::UangRetur hitung_uang_retur(double total_retur, double total_bruto, double pembulatan) {
  const double rasio = total_bruto > 0 ? std::min(1.0, total_retur / total_bruto) : 0.0;
  // std::round takes halves away from zero; a share that would take more than the
  // return is worth keeps the refund at 0.
  const double bagian = std::max(std::round(rasio * pembulatan), -total_retur);
  return {total_retur, bagian, uang::sen(total_retur + bagian)};
}

// Both spellings mean the same here; the match is exact, and any other method leaves the
// receivable alone.
bool retur_potong_piutang(std::string_view metode_pengembalian) {
  return metode_pengembalian == "potong_nota" || metode_pengembalian == "potong_piutang";
}

// Each item is account, debit, credit, and the two sides balance because the refund is the return
// plus its share. With 49850, +150 and 50000, the debits 49850 + 150 meet the credit 50000. With a
// share of -150, the debit 49850 meets the credits 150 + 49700.
model::JurnalBaru susun_jurnal_retur(const model::ReturPenjualanRequest& req, std::string_view nomor_nota,
                                     const model::UangRetur& uang, std::string_view nomor_retur,
                                     std::string_view id_pengguna, const model::PemetaanAkun& pemetaan) {
  model::JurnalBaru j;
  j.nomor_bukti = std::string(nomor_retur);
  j.keterangan = fmt::format("RETUR PENJUALAN {} (NOTA: {})", nomor_retur, nomor_nota);
  j.id_pengguna = std::string(id_pengguna);
  j.items.push_back({model::akun_untuk(pemetaan, "pendapatan_jual_bebas"), uang.total_retur, 0});
  if (uang.bagian_pembulatan > 0.001)
    j.items.push_back({model::akun_untuk(pemetaan, "pendapatan_pembulatan"), uang.bagian_pembulatan, 0});
  else if (uang.bagian_pembulatan < -0.001)
    j.items.push_back({model::akun_untuk(pemetaan, "beban_pembulatan"), 0, -uang.bagian_pembulatan});
  // The drawer is the fallback: a method that is neither "transfer" nor one of the receivable
  // spellings is credited to cash.
  std::string_view akun = "kas_laci_kasir";
  if (req.metode_pengembalian == "transfer") akun = "bank_utama";
  else if (retur_potong_piutang(req.metode_pengembalian)) akun = "piutang_usaha";
  j.items.push_back({model::akun_untuk(pemetaan, akun), 0, uang.pengembalian});
  return j;
}

Hasil<std::string> simpan_retur_penjualan(const db::Pool& pool, const model::ReturPenjualanRequest& req,
                                          const std::string& id_pengguna) {
  if (text::trim(req.nomor_nota).empty()) return ditolak("Nomor nota tidak boleh kosong");
  if (req.items.empty()) return ditolak("Item retur tidak boleh kosong");
  if (text::trim(req.alasan).empty()) return ditolak("Alasan retur harus dicantumkan");

  return db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<std::string> {
    // Locks: drugs, batches, the sale, the customer, the session; then the numbers.
    std::set<std::string> obat;
    // The sets drop duplicates and sort, so two returns over the same goods ask for their locks in
    // the same order instead of crossing each other.
    std::set<std::int32_t> batch;
    for (const auto& item : req.items) {
      obat.insert(item.id_obat);
      batch.insert(item.id_batch);
    }
    const std::vector<std::string> id_obat(obat.begin(), obat.end());
    const std::vector<std::int32_t> id_batch(batch.begin(), batch.end());
    ZV_TRY(const auto kode, repository::kunci_obat(tx, id_obat));
    ZV_TRY(const auto dikunci, repository::kunci_stok(tx, {}, id_batch));

    // The sale's row is locked before its lines and earlier returns are read, so a second
    // return of the sale reads after the first one has committed. Its number is used as
    // stored from here on; answers spell it as the request does.
    ZV_TRY(const auto header, repository::kunci_header_nota_retur(tx, req.nomor_nota));
    if (!header) return ditolak(pesan_nota_tidak_ditemukan(req.nomor_nota));
    const std::string& nomor_nota = header->nomor_nota;
    if (header->status_pembayaran != "lunas" && req.metode_pengembalian == "tunai")
      return ditolak(fmt::format("Nota {} belum lunas (tempo). Pengembalian harus menggunakan metode potong "
                                 "piutang/nota, bukan uang tunai laci kasir!",
                                 req.nomor_nota));
    ZV_TRY(const auto lines, repository::ambil_detail_nota_retur(tx, nomor_nota));
    // Has to precede the item check below, which reads the optional columns directly.
    ZV_TRY_VOID(cek_detail_nota_retur(lines, req.nomor_nota));
    ZV_TRY(const auto checked, periksa_item_retur(req, lines, dikunci, kode));
    const model::UangRetur uang = hitung_uang_retur(checked.total_retur, header->total_bruto, header->pembulatan);

    // Needs a customer as well as the method: without one there is no balance to lock or lower.
    const bool potong_piutang = retur_potong_piutang(req.metode_pengembalian) && req.id_pelanggan.has_value();
    std::optional<std::string_view> id_pelanggan;
    if (req.id_pelanggan) id_pelanggan = *req.id_pelanggan;
    // Declared outside the block below because `id_pelanggan` may view into it, and that view is
    // still used for the header and the balance.
    std::optional<model::PlafonPelangganRow> pelanggan;
    if (potong_piutang) {
      ZV_TRY(pelanggan, repository::kunci_plafon_pelanggan(tx, *req.id_pelanggan));
      if (pelanggan) id_pelanggan = pelanggan->id_pelanggan;
    }

    // Holds the session with a shared lock, so a shift being closed waits for this return and
    // counts it. Without a session in the request the default terminal's open one is used, and
    // there may be none.
    ZV_TRY(const auto id_sesi, sesi_untuk_transaksi(tx, req.id_sesi));

    // Drawn after the checks, so a return they refuse takes no number.
    ZV_TRY(const std::string nomor,
           repository::buat_nomor_dokumen(tx, repository::JenisDokumen::ReturPenjualan,
                                          repository::awalan_harian("RJ-")));
    ZV_TRY_VOID(repository::simpan_header_retur(tx, {.req = req,
                                                     .nomor_retur_jual = nomor,
                                                     .nomor_nota = nomor_nota,
                                                     .id_pelanggan = id_pelanggan,
                                                     .id_sesi = id_sesi,
                                                     .uang = uang,
                                                     .id_pengguna = id_pengguna}));

    const std::string keterangan = fmt::format("Retur nota {}: {}", nomor_nota, req.alasan);
    const model::Mutasi mutasi{"retur_jual", nomor, keterangan, id_pengguna};
    for (const auto& item : checked.items) {
      // Stock is kept in base units: 3 boxes with a factor of 10 put back 30. The factor is
      // widened first so that the product is computed in 64 bits.
      const double dasar = static_cast<double>(static_cast<std::int64_t>(item.faktor_kali) * item.jumlah);
      ZV_TRY_VOID(repository::simpan_detail_retur(tx, {.nomor_retur_jual = nomor,
                                                       .id_obat = item.id_obat,
                                                       .id_satuan = item.id_satuan,
                                                       .id_batch = item.id_batch,
                                                       .jumlah = item.jumlah,
                                                       .faktor_kali = item.faktor_kali,
                                                       .jumlah_satuan_dasar = dasar,
                                                       .harga_satuan = item.harga_satuan,
                                                       .subtotal = uang::sen(static_cast<double>(item.jumlah) *
                                                                             item.harga_satuan)}));
      // Not null here: periksa_item_retur refused any item whose batch is not among the locked
      // ones.
      const auto* b = model::cari_terkunci(dikunci, item.id_batch);
      ZV_TRY_VOID(stok::tambah_stok(tx, *b, dasar, false, std::nullopt, mutasi));
    }

    // Lowers the balance by the refund with its rounding share, the same amount the journal
    // credits. `id_pelanggan` is set whenever `potong_piutang` is true.
    if (potong_piutang) ZV_TRY_VOID(repository::kurangi_piutang_pelanggan(tx, uang.pengembalian, *id_pelanggan));

    // The journal last; the mapping on the transaction's own connection.
    ZV_TRY(const auto pemetaan, repository::ambil_pemetaan_akun(tx));
    ZV_TRY_VOID(service::posting_jurnal(tx, susun_jurnal_retur(req, nomor_nota, uang, nomor, id_pengguna, pemetaan)));
    return nomor;
  }, {.target = kTargetRetur, .isolasi = db::Isolasi::ReadCommitted});
}

}  // namespace zenvaro::service
