// Cash and bank transfers, operating expenses and the verification of cashiers' deposits
// on the real server and database.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/local_date.hpp"
#include "support_app/uang_route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// Success texts the routes must return word for word. The first two are checked by nomor_dari
// together with the returned number, the third through envelope, because a verification answers
// with no number.
constexpr const char* kMutasiBerhasil = "Mutasi kas/bank berhasil diposting ke jurnal akuntansi";
constexpr const char* kBebanBerhasil = "Beban operasional berhasil dicatat";
constexpr const char* kSetoranBerhasil = "Setoran kasir berhasil diverifikasi dan mutasi kas berhasil diposting";

// The starting chart with an expense account 610010 and a retired cash account 111090.
class KasRoutes : public zv::testing::UangRouteTest {
 protected:
  // 111090 is flagged as a cash account and differs from a usable one in status_aktif = 0, so a
  // refusal naming it comes from its being inactive. 610010 is not a cash account, which matters
  // where a test uses it on the cash side.
  KasRoutes() {
    db->exec(R"sql(
      INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, apakah_kas_bank, status_aktif)
        VALUES ('610010', 'Beban Listrik', 'beban', 'debet', 0, 1), ('111090', 'Kas Lama', 'aset', 'debet', 1, 0);
    )sql");
  }

  // Posts as pemilik unless told otherwise, which is why the rows and entries expected below carry
  // USR-PEMILIK. The body is taken as raw JSON so a test can add id_sesi or leave out required
  // fields.
  HttpResponse mutasi(json body, std::optional<std::string> role = "pemilik") {
    return call("POST", "/api/keuangan/mutasi", body.dump(), role);
  }
  static json transfer(const std::string& asal, const std::string& tujuan, double nominal,
                       const std::string& keterangan = "Setor ke bank") {
    return json{{"kode_akun_asal", asal}, {"kode_akun_tujuan", tujuan}, {"nominal", nominal}, {"keterangan", keterangan}};
  }
  HttpResponse beban(const std::string& akun_beban, const std::string& kas, double nominal,
                     const std::string& keterangan = "Listrik Maret", std::optional<std::string> role = "pemilik") {
    return call("POST", "/api/keuangan/beban",
                json{{"kode_akun_beban", akun_beban}, {"kode_akun_kas", kas}, {"nominal", nominal},
                     {"keterangan", keterangan}}
                    .dump(),
                role);
  }
  // The number a 200 answer carries under `kunci`, the answer otherwise exactly as given.
  static std::string nomor_dari(const HttpResponse& r, const char* kunci, const char* pesan) {
    // These are EXPECTs, so a failing answer is reported and the caller goes on with whatever
    // number was read. If the key is absent, nomor becomes empty and the comparison of the whole
    // body fails as well. The comparison does not depend on the order of the initializer, since
    // nlohmann::json dumps object keys sorted.
    EXPECT_EQ(r.status, 200) << r.body;
    const std::string nomor = json::parse(r.body).value(kunci, "");
    EXPECT_EQ(r.body, json({{kunci, nomor}, {"pesan", pesan}, {"success", true}}).dump());
    return nomor;
  }
  std::string baris_mutasi(const std::string& nomor) {
    // CONCAT_WS skips NULL arguments, so a missing id_sesi is turned into the text 'null' to keep
    // every later field in its place. The two leading comparisons yield 1 when the date is today
    // and a time is set, so a row without a session starts "1|1|null|".
    return q("SELECT CONCAT_WS('|', tanggal = CURDATE(), jam IS NOT NULL, IFNULL(id_sesi, 'null'), kode_akun_asal, "
             "kode_akun_tujuan, nominal, keterangan, id_pengguna) FROM mutasi_kas_bank WHERE nomor_mutasi = '" +
             nomor + "'");
  }
  std::string jejak() {
    // A fingerprint of what these routes may change: the row counts of movements, entries and
    // entry lines, then the deposit state of each session in id order. A waiting session 7 reads
    // "7:menunggu_verifikasi:null:1:null". With no sessions GROUP_CONCAT is NULL and drops out,
    // leaving just the three counts. Tests take it before and after a refused request and compare.
    return q("SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM mutasi_kas_bank), (SELECT COUNT(*) FROM jurnal), "
             "(SELECT COUNT(*) FROM detail_jurnal), (SELECT GROUP_CONCAT(CONCAT_WS(':', id_sesi, "
             "IFNULL(status_setoran, 'null'), IFNULL(id_penerima_setoran, 'null'), waktu_diterima_setoran IS NULL, "
             "IFNULL(catatan_verifikasi_setoran, 'null')) ORDER BY id_sesi) FROM sesi_kasir))");
  }

  // A session of USR-KASIR, closed `menit` minutes ago with the deposit state given.
  std::int64_t sesi(const std::string& status, const std::string& setoran, int menit = 10, double setor = 150000,
                    const std::string& pengguna = "USR-KASIR") {
    // menit sets both the close time and the terminal name, so a session closed 5 minutes ago sits
    // on KASIR-5. Any status but "tutup" leaves waktu_tutup NULL, and an empty setoran stores a
    // NULL deposit state. The other balances are fixed, even for an open session.
    db->exec(fmt::format(
        "INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, saldo_awal_laci, saldo_akhir_seharusnya, "
        "status, waktu_tutup, saldo_akhir_aktual, nominal_setor_kas_besar, nominal_ditinggalkan_laci, "
        "status_setoran, catatan) VALUES ('{0}', 'KASIR-{1}', NOW() - INTERVAL 8 HOUR, 50000, 200000, '{2}', {3}, "
        "200000, {4}, 50000, {5}, 'Tutup pagi')",
        pengguna, menit, status, status == "tutup" ? fmt::format("NOW() - INTERVAL {} MINUTE", menit) : "NULL", setor,
        setoran.empty() ? "NULL" : "'" + setoran + "'"));
    // The highest id is the row just inserted as long as nothing else opens a session between the
    // two statements; the tests call this helper before they start threads.
    return std::stoll(q("SELECT MAX(id_sesi) FROM sesi_kasir"));
  }
  HttpResponse verifikasi(std::int64_t id, json body, std::optional<std::string> role = "keuangan") {
    return call("POST", fmt::format("/api/keuangan/setoran-kasir/{}/verifikasi", id), body.dump(), role);
  }
};

}  // namespace

TEST_F(KasRoutes, TransferWritesItsRowAndEntry) {
  // The stray spaces around both codes must be gone from the stored row and from the entry lines
  // checked below.
  const std::string nomor = nomor_dari(mutasi(transfer(" 111010", "112010 ", 250000.5)), "nomor_mutasi", kMutasiBerhasil);
  // The number is MUT-, today's local date, six digits, a hyphen and six uppercase hex digits;
  // regex_match demands that the whole string fits.
  EXPECT_TRUE(std::regex_match(nomor, std::regex("MUT-" + zv::testing::local_date("%Y%m%d") + R"(\d{6}-[0-9A-F]{6})")))
      << nomor;
  EXPECT_EQ(baris_mutasi(nomor), "1|1|null|111010|112010|250000.50|Setor ke bank|USR-PEMILIK");
  // The target account is debited and the source credited with the same amount. 250000.5 comes
  // back as 250000.50 because amounts are kept to two decimals.
  EXPECT_EQ(entri_jurnal(nomor), "Setor ke bank | USR-PEMILIK | 112010,250000.50,0.00 / 111010,0.00,250000.50");

  // A session that names none is stored as given; an empty text is taken; the same
  // request again is a second movement.
  json body = transfer("111010", "111020", 1000, "");
  // No session 999 has been created here, so the expected row shows that the route does not look
  // the session up.
  body["id_sesi"] = 999;
  const std::string a = nomor_dari(mutasi(body), "nomor_mutasi", kMutasiBerhasil);
  const std::string b = nomor_dari(mutasi(body), "nomor_mutasi", kMutasiBerhasil);
  EXPECT_NE(a, b);
  EXPECT_EQ(baris_mutasi(a), "1|1|999|111010|111020|1000.00||USR-PEMILIK");
  // An empty description leaves nothing before the first separator, hence the leading space in the
  // expected text.
  EXPECT_EQ(entri_jurnal(b), " | USR-PEMILIK | 111020,1000.00,0.00 / 111010,0.00,1000.00");
  // An explicit null must give the same row as leaving id_sesi out.
  body["id_sesi"] = nullptr;
  EXPECT_EQ(baris_mutasi(nomor_dari(mutasi(body), "nomor_mutasi", kMutasiBerhasil)),
            "1|1|null|111010|111020|1000.00||USR-PEMILIK");
}

TEST_F(KasRoutes, TransferRefusalsWriteNothing) {
  const std::string sebelum = jejak();
  // The cases also pin the order of the checks. Equal accounts with amount 0 get the amount
  // message, so the amount is judged first. 0.001 is above zero yet refused, as it would be 0.00
  // at two decimals. Codes are trimmed before they are compared or looked up, so " 111090 " is
  // reported as '111090'. An empty code is treated as an unknown account.
  const struct {
    json body;
    std::string pesan;
  } cases[] = {
      {transfer("111010", "111010", 0), "Nominal mutasi kas/bank harus lebih besar dari 0"},
      {transfer("111010", "112010", -1), "Nominal mutasi kas/bank harus lebih besar dari 0"},
      {transfer("111010", "112010", 0.001), "Nominal mutasi kas/bank harus lebih besar dari 0"},
      {transfer("111010", "111010", 5), "Rekening asal dan rekening tujuan tidak boleh sama"},
      {transfer("111010", " 111010 ", 5), "Rekening asal dan rekening tujuan tidak boleh sama"},
      {transfer("999999", "112010", 5), "Akun rekening '999999' tidak ditemukan"},
      {transfer("111010", " 111090 ", 5), "Akun rekening '111090' tidak ditemukan"},
      {transfer("", "112010", 5), "Akun rekening '' tidak ditemukan"},
  };
  for (const auto& c : cases) {
    auto r = mutasi(c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.body, envelope(c.pesan)) << c.body.dump();
  }
  // A well-formed transfer is used here, so the role is the reason for the refusal; keuangan and
  // admin may verify deposits but not post transfers.
  for (const char* role : {"keuangan", "admin"}) EXPECT_EQ(mutasi(transfer("111010", "112010", 5), role).body, gate(role));
  // Three required fields are missing and no role is given, yet 422 is expected, so the body is
  // rejected before the role comes into play.
  EXPECT_EQ(mutasi(json{{"kode_akun_asal", "111010"}}, std::nullopt).status, 422);
  EXPECT_EQ(jejak(), sebelum);  // " 111010 " names the source account too: refused above
}

TEST_F(KasRoutes, AFailedPostingLeavesNoTransferAndNoExpense) {
  const std::string sebelum = jejak();
  // From here on a journal line for 111010 is refused. That account is the debit side of the
  // transfer and the credit side of the expense, so both sides of an entry are covered.
  tolak_baris_jurnal("111010");
  auto r = mutasi(transfer("112010", "111010", 100));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("baris jurnal ditolak"));
  r = beban("610010", "111010", 100);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("baris jurnal ditolak"));
  // Equal fingerprints mean the movement row and the entry header were undone together with the
  // refused line, not left behind without it.
  EXPECT_EQ(jejak(), sebelum);
}

TEST_F(KasRoutes, ExpenseIsAnEntryAlone) {
  const std::string nomor = nomor_dari(beban("610010", " 111010 ", 350000.25), "nomor_bukti", kBebanBerhasil);
  EXPECT_TRUE(std::regex_match(nomor, std::regex("BBN-" + zv::testing::local_date("%Y%m%d") + R"(\d{6}-[0-9A-F]{6})")))
      << nomor;
  EXPECT_EQ(entri_jurnal(nomor), "Listrik Maret | USR-PEMILIK | 610010,350000.25,0.00 / 111010,0.00,350000.25");
  // No transfer is made in this test, so a count of 0 shows that the expense added no movement row
  // of its own.
  EXPECT_EQ(q("SELECT COUNT(*) FROM mutasi_kas_bank"), "0");

  // One account on both sides, an empty text.
  const std::string sama = nomor_dari(beban("610010", "610010", 10, ""), "nomor_bukti", kBebanBerhasil);
  EXPECT_EQ(entri_jurnal(sama), " | USR-PEMILIK | 610010,10.00,0.00 / 610010,0.00,10.00");

  // Taken after the two successful expenses, so the comparison at the end covers the refusals
  // alone.
  const std::string sebelum = jejak();
  for (double nominal : {0.0, -10.0}) EXPECT_EQ(beban("610010", "111010", nominal).body, envelope("Nominal beban harus lebih besar dari 0"));
  EXPECT_EQ(beban("699999", "111010", 10).body, envelope("Akun rekening '699999' tidak ditemukan"));
  EXPECT_EQ(beban("610010", "111090", 10).body, envelope("Akun rekening '111090' tidak ditemukan"));
  EXPECT_EQ(beban("610010", "111010", 10, "x", "keuangan").body, gate("keuangan"));
  EXPECT_EQ(jejak(), sebelum);
}

TEST_F(KasRoutes, PendingDepositsNewestCloseFirst) {
  // With nothing waiting, the answer is an empty array and not null.
  EXPECT_EQ(call("GET", "/api/keuangan/setoran-kasir/pending", std::nullopt, "admin").body,
            R"({"data":[],"success":true})");
  // USR-KASIR gets a user row so that its name can be found. USR-HILANG, used for the older
  // session, has none, and its id must then appear as nama_pengguna instead of the session
  // dropping out of the list.
  db->exec("INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES "
           "('USR-KASIR', 'Kasir Pagi', 'kasirpagi', 'x', 'kasir')");
  // The older close is inserted first, so returning rows in insertion order would fail the check
  // below.
  const auto lama = sesi("tutup", "menunggu_verifikasi", 60, 100000, "USR-HILANG");
  const auto baru = sesi("tutup", "menunggu_verifikasi", 5, 150000.5);
  // Three sessions that must stay out of the list: one with no deposit, one already received and
  // one still open with a NULL deposit state.
  sesi("tutup", "tanpa_setoran", 1, 0);
  sesi("tutup", "diterima", 2);
  sesi("buka", "", 0);
  auto r = call("GET", "/api/keuangan/setoran-kasir/pending", std::nullopt, "pemilik");
  ASSERT_EQ(r.status, 200) << r.body;
  const json data = json::parse(r.body).at("data");
  // Fatal on purpose, because the lines below index both elements.
  ASSERT_EQ(data.size(), 2u) << r.body;
  EXPECT_EQ(data[0].at("id_sesi"), baru);
  EXPECT_EQ(data[1].at("id_sesi"), lama);
  EXPECT_EQ(data[1].at("nama_pengguna"), "USR-HILANG");
  // The two times change with each run, so they are checked separately and removed from a copy;
  // the remaining fields can then be compared as one exact text.
  json tanpa_waktu = data[0];
  const std::string buka = tanpa_waktu.at("waktu_buka");
  const std::string tutup = tanpa_waktu.at("waktu_tutup");
  EXPECT_TRUE(std::regex_match(buka, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << buka;
  // The close time is compared with the database's own formatting of the stored value, so it must
  // be returned without any shift in time zone.
  EXPECT_EQ(tutup, q(fmt::format("SELECT DATE_FORMAT(waktu_tutup, '%Y-%m-%d %H:%i:%s') FROM sesi_kasir WHERE id_sesi = {}", baru)));
  tanpa_waktu.erase("waktu_buka");
  tanpa_waktu.erase("waktu_tutup");
  // Doubled braces are literal braces for fmt. Keys are in sorted order and whole amounts keep
  // their ".0", as nlohmann::json prints doubles.
  EXPECT_EQ(tanpa_waktu.dump(),
            fmt::format(R"({{"catatan":"Tutup pagi","id_pengguna":"USR-KASIR","id_sesi":{},"id_terminal":"KASIR-5",)"
                        R"("nama_pengguna":"Kasir Pagi","nominal_ditinggalkan_laci":50000.0,)"
                        R"("nominal_setor_kas_besar":150000.5,"saldo_akhir_aktual":200000.0,)"
                        R"("saldo_akhir_seharusnya":200000.0,"saldo_awal_laci":50000.0,)"
                        R"("status_setoran":"menunggu_verifikasi"}})",
                        baru));
  EXPECT_EQ(call("GET", "/api/keuangan/setoran-kasir/pending", std::nullopt, "kasir").body, gate("kasir"));
}

TEST_F(KasRoutes, VerificationByNote) {
  // Without a note, with an empty one, with a text: the column, and the movement's text.
  const struct {
    std::optional<std::string> catatan;
    std::string kolom;
    std::string akhiran;
  } cases[] = {
      {std::nullopt, "null", ""},
      {"", "", " - Catatan: "},
      {"Kurang 500", "Kurang 500", " - Catatan: Kurang 500"},
  };
  for (const auto& c : cases) {
    const auto id = sesi("tutup", "menunggu_verifikasi");
    // Less than the 150000 the session declared as its deposit. The movement and the entry must
    // carry the 149500 received, not the declared amount.
    json body{{"nominal_diterima", 149500}};
    // The key is left out for the first case, so a missing note and an empty one stay distinct:
    // NULL in the column against an empty text, and no suffix against a bare " - Catatan: ".
    if (c.catatan) body["catatan"] = *c.catatan;
    auto r = verifikasi(id, body);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, envelope(kSetoranBerhasil, true));
    EXPECT_EQ(q(fmt::format("SELECT CONCAT_WS('|', status_setoran, id_penerima_setoran, "
                            "waktu_diterima_setoran IS NOT NULL, IFNULL(catatan_verifikasi_setoran, 'null')) "
                            "FROM sesi_kasir WHERE id_sesi = {}",
                            id)),
              "diterima|USR-KEUANGAN|1|" + c.kolom);
    // The voucher number is built from the session id, so the test can name it in advance and the
    // answer does not need to return it.
    const std::string nomor = fmt::format("SETOR-SHIFT-{}", id);
    const std::string teks = fmt::format("Penerimaan setoran kasir Shift #{} (Diterima oleh USR-KEUANGAN){}", id, c.akhiran);
    // With neither a target in the request nor a mapped drawer account, the money moves from
    // 111010 to 111020, and the row is tied to the session by its id.
    EXPECT_EQ(baris_mutasi(nomor), fmt::format("1|1|{}|111010|111020|149500.00|{}|USR-KEUANGAN", id, teks));
    EXPECT_EQ(entri_jurnal(nomor), teks + " | USR-KEUANGAN | 111020,149500.00,0.00 / 111010,0.00,149500.00");
  }
}

TEST_F(KasRoutes, VerificationAccountsAndStates) {
  // The drawer's mapped account is credited, the named target debited.
  db->exec("INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, apakah_kas_bank) VALUES "
           "('111030', 'Laci Dua', 'aset', 'debet', 1);"
           "INSERT INTO pemetaan_akun (kunci_transaksi, kode_akun) VALUES ('kas_laci_kasir', '111030')");
  // A session closed without a deposit is not listed as pending, but it can still be verified,
  // here with 0.50 received against a declared 0.
  const auto tanpa = sesi("tutup", "tanpa_setoran", 10, 0);
  ASSERT_EQ(verifikasi(tanpa, {{"nominal_diterima", 0.5}, {"kode_akun_tujuan", " 112010"}}, "pemilik").status, 200);
  EXPECT_EQ(baris_jurnal(fmt::format("SETOR-SHIFT-{}", tanpa)), "112010,0.50,0.00 / 111030,0.00,0.50");
  EXPECT_EQ(q(fmt::format("SELECT CONCAT_WS('|', s.status_setoran, m.kode_akun_tujuan, m.id_pengguna) FROM sesi_kasir s "
                          "JOIN mutasi_kas_bank m ON m.id_sesi = s.id_sesi WHERE s.id_sesi = {}",
                          tanpa)),
            "diterima|112010|USR-PEMILIK");

  // An amount of 0 marks the deposit received with an entry of no lines; null target is 111020.
  const auto nol = sesi("tutup", "menunggu_verifikasi");
  // Unlike a transfer, where 0 is refused, a verification accepts it. The movement row is still
  // written, with 0.00.
  ASSERT_EQ(verifikasi(nol, {{"nominal_diterima", 0}, {"kode_akun_tujuan", nullptr}}, "admin").status, 200);
  EXPECT_EQ(q(fmt::format("SELECT CONCAT_WS('|', kode_akun_tujuan, nominal) FROM mutasi_kas_bank WHERE id_sesi = {}", nol)),
            "111020|0.00");
  EXPECT_EQ(q(fmt::format("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti = 'SETOR-SHIFT-{}'", nol)), "1");
  EXPECT_EQ(baris_jurnal(fmt::format("SETOR-SHIFT-{}", nol)), "");

  // Refusals: each leaves every session, movement and entry as it was.
  const auto buka = sesi("buka", "");
  // This session stays waiting through all the refusals and is verified at the very end, which
  // shows that none of them used it up.
  const auto nunggu = sesi("tutup", "menunggu_verifikasi");
  const std::string sebelum = jejak();
  // The session is judged in three ways: unknown, already received, still open. The last two cases
  // fail on the account: an empty target is looked up as given, and only a missing or null one
  // falls back to 111020.
  const struct {
    std::int64_t id;
    json body;
    std::string pesan;
  } cases[] = {
      {99, {{"nominal_diterima", 10}}, "Sesi kasir ID 99 tidak ditemukan"},
      {tanpa, {{"nominal_diterima", 10}}, fmt::format("Setoran untuk sesi kasir #{} sudah pernah diverifikasi sebelumnya", tanpa)},
      {buka, {{"nominal_diterima", 10}}, fmt::format("Sesi kasir #{} belum ditutup, setoran belum dapat diverifikasi", buka)},
      {nunggu, {{"nominal_diterima", 10}, {"kode_akun_tujuan", "111090"}}, "Akun rekening '111090' tidak ditemukan"},
      {nunggu, {{"nominal_diterima", 10}, {"kode_akun_tujuan", ""}}, "Akun rekening '' tidak ditemukan"},
  };
  for (const auto& c : cases) {
    auto r = verifikasi(c.id, c.body);
    EXPECT_EQ(r.status, 400) << c.id;
    EXPECT_EQ(r.body, envelope(c.pesan)) << c.id;
  }
  for (const char* role : {"kasir", "apoteker", "gudang"}) EXPECT_EQ(verifikasi(nunggu, {{"nominal_diterima", 1}}, role).body, gate(role));
  // An id that is not a number gets a plain text answer instead of the JSON envelope the other
  // refusals use.
  auto bukan_angka = call("POST", "/api/keuangan/setoran-kasir/abc/verifikasi", R"({"nominal_diterima":1})");
  EXPECT_EQ(bukan_angka.status, 400);
  EXPECT_EQ(bukan_angka.header("content-type"), "text/plain; charset=utf-8");

  // 111030 is the mapped drawer account, so the credit line of this verification is refused. The
  // fingerprint includes the session's deposit state, so it must be back to waiting along with the
  // removed movement and entry.
  tolak_baris_jurnal("111030");
  auto r = verifikasi(nunggu, {{"nominal_diterima", 10}});
  EXPECT_EQ(r.body, envelope("baris jurnal ditolak"));
  EXPECT_EQ(jejak(), sebelum);
  izinkan_baris_jurnal();
  EXPECT_EQ(verifikasi(nunggu, {{"nominal_diterima", 10}}).status, 200);
}

TEST_F(KasRoutes, TwoVerificationsOfOneSessionPostOnce) {
  constexpr int kVerifikasi = 8;
  const auto id = sesi("tutup", "menunggu_verifikasi");
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<HttpResponse> r(kVerifikasi);
  {
    // The jthreads join when this block ends, so the answers are complete before they are counted.
    // Each request sends a different amount, 1000 to 1007, so that a movement from one request
    // paired with an entry from another would show.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kVerifikasi; ++i)
      threads.emplace_back([&, i] { r[i] = verifikasi(id, {{"nominal_diterima", 1000 + i}}); });
  }
  int diterima = 0;
  for (const auto& x : r) {
    // Each loser must get the refusal for a session already verified, not a database error such as
    // a deadlock or a duplicate key.
    if (x.status == 200) ++diterima;
    else EXPECT_EQ(x.body, envelope(fmt::format("Setoran untuk sesi kasir #{} sudah pernah diverifikasi sebelumnya", id)));
  }
  EXPECT_EQ(diterima, 1);
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal"), "1");
  EXPECT_EQ(q("SELECT COUNT(*) FROM mutasi_kas_bank"), "1");
  // The movement and the entry carry the one amount that won.
  EXPECT_EQ(q("SELECT m.nominal = d.debet FROM mutasi_kas_bank m JOIN jurnal j ON j.nomor_bukti = m.nomor_mutasi "
              "JOIN detail_jurnal d ON d.nomor_jurnal = j.nomor_jurnal AND d.debet > 0"),
            "1");
}

TEST_F(KasRoutes, AVerificationBesideTheCloseOfItsSession) {
  // The close and the verification lock the session: the verification either finds the
  // session open and is refused, or finds it closed and receives the deposit once.
  db->exec("INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES "
           "('USR-KASIR', 'Kasir Pagi', 'kasirpagi', 'x', 'kasir')");
  // Repeated because the order in which the two threads reach the session can differ from round to
  // round. Each round closes its session, so the next can open a new one on the same terminal.
  for (int i = 0; i < 5; ++i) {
    auto b = call("POST", "/api/pos/shift/buka", json{{"saldo_awal", 0}, {"id_terminal", "KASIR-01"}}.dump(), "kasir");
    ASSERT_EQ(b.status, 200) << b.body;
    const auto id = json::parse(b.body).at("id_sesi").get<std::int64_t>();
    HttpResponse tutup, v;
    {
      std::jthread a([&] {
        tutup = call("POST", "/api/pos/shift/tutup",
                     json{{"saldo_aktual", 0}, {"nominal_setor_kas_besar", 0}, {"id_terminal", "KASIR-01"}}.dump(), "kasir");
      });
      std::jthread c([&] { v = verifikasi(id, {{"nominal_diterima", 0}}); });
    }
    // The close must succeed in either order; a verification running beside it may not make it
    // fail.
    ASSERT_EQ(tutup.status, 200) << tutup.body;
    const std::string status = q(fmt::format("SELECT status_setoran FROM sesi_kasir WHERE id_sesi = {}", id));
    // The verification saw a closed session, so its "diterima" must be the final state and not be
    // overwritten by the close.
    if (v.status == 200) {
      EXPECT_EQ(status, "diterima");
    } else {
      EXPECT_EQ(v.body, envelope(fmt::format("Sesi kasir #{} belum ditutup, setoran belum dapat diverifikasi", id)));
      EXPECT_EQ(status, "tanpa_setoran");
      // The refused attempt must leave the session usable: once the close is done, the same
      // request succeeds.
      ASSERT_EQ(verifikasi(id, {{"nominal_diterima", 0}}).status, 200);
    }
    // Both branches end with the session verified, so one more attempt must be refused whichever
    // thread came first.
    EXPECT_EQ(verifikasi(id, {{"nominal_diterima", 0}}).body,
              envelope(fmt::format("Setoran untuk sesi kasir #{} sudah pernah diverifikasi sebelumnya", id)));
  }
}
