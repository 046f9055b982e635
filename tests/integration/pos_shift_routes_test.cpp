// Cashier shifts on the real server and database: opening, active shift, close, Z-report.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "log/log.hpp"
#include "repository/shift_repository.hpp"
#include "service/shift_service.hpp"
#include "support/jurnal_entri.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using namespace std::chrono_literals;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// The kasir role's token carries sub USR-KASIR, whose name is "Kasir Pagi".
class ShiftRoutes : public zv::testing::RouteTest {
 protected:
  // Seeds the user row that the summaries join for a name. Rows written by the helpers carry
  // USR-KASIR as a plain id, so a test may delete this user later and check what is shown without
  // it.
  ShiftRoutes() {
    db->exec("INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES "
             "('USR-KASIR', 'Kasir Pagi', 'kasirpagi', 'x', 'kasir')");
  }

  // Reads one value as text. Checks on several columns fold them into a single string in the SQL,
  // so one comparison covers the whole row.
  std::string q(const std::string& sql) { return db->query_value(sql); }

  // Passing std::nullopt as the role sends the request without a login, which GuardAndBodyChecks
  // relies on. Leaving it out means the kasir.
  HttpResponse buka(json body, std::optional<std::string> role = "kasir") {
    return call("POST", "/api/pos/shift/buka", body.dump(), role);
  }
  HttpResponse tutup(json body, std::optional<std::string> role = "kasir") {
    return call("POST", "/api/pos/shift/tutup", body.dump(), role);
  }
  // Uses EXPECT since gtest's ASSERT macros need a function returning void. A refused opening
  // therefore does not stop the test here; an answer without id_sesi gives 0.
  std::int64_t buka_ok(double saldo_awal, std::string terminal = "KASIR-01") {
    auto r = buka({{"saldo_awal", saldo_awal}, {"id_terminal", terminal}});
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body).value("id_sesi", std::int64_t{0});
  }
  // A sale row of a session (or none); `hari` days ago.
  void jual(const std::string& nota, std::optional<std::int64_t> sesi, double tunai, double kembali, double non_tunai,
            const std::string& status = "selesai", const std::string& pengguna = "USR-KASIR", int hari = 0) {
    // The values are spliced into the SQL text, so they must not hold quotes. A missing session
    // becomes a bare NULL. The payment method is 'tunai' in every row, even one with non-cash
    // money: the expected sums come from the three amounts, not from that column.
    db->exec(fmt::format(
        "INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_sesi, id_jenis_harga, jenis_penjualan, "
        "metode_pembayaran, nominal_tunai, nominal_kembali, nominal_non_tunai, tipe_ppn, id_pengguna, status) "
        "VALUES ('{}', NOW() - INTERVAL {} DAY, {}, 'UMUM', 'bebas', 'tunai', {}, {}, {}, 'non_ppn', '{}', '{}')",
        nota, hari, sesi ? std::to_string(*sesi) : "NULL", tunai, kembali, non_tunai, pengguna, status));
  }
  // Every return names the note 'NOT-X', for which no sale is written here. It counts for a
  // session through id_sesi alone, so a test needs no matching sale.
  void retur(const std::string& nomor, std::optional<std::int64_t> sesi, double total, const std::string& metode,
             const std::string& pengguna = "USR-KASIR", int hari = 0) {
    db->exec(fmt::format("INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, id_sesi, nomor_nota, "
                         "total_retur, metode_pengembalian, id_pengguna) VALUES ('{}', NOW() - INTERVAL {} DAY, {}, "
                         "'NOT-X', {}, '{}', '{}')",
                         nomor, hari, sesi ? std::to_string(*sesi) : "NULL", total, metode, pengguna));
  }
  // The closing columns of a session, as one text.
  std::string kolom_tutup(std::int64_t id) {
    // CONCAT_WS leaves out NULL arguments, so the nullable columns go through IFNULL to keep their
    // place in the text. An open session with a float of 100 reads buka|0|null|null|null|100.00
    // followed by six more nulls.
    return q(fmt::format("SELECT CONCAT_WS('|', status, waktu_tutup IS NOT NULL, IFNULL(total_penjualan_tunai, 'null'), "
                         "IFNULL(total_penjualan_non_tunai, 'null'), IFNULL(total_pengeluaran_laci, 'null'), "
                         "saldo_akhir_seharusnya, IFNULL(saldo_akhir_aktual, 'null'), IFNULL(selisih, 'null'), "
                         "IFNULL(nominal_setor_kas_besar, 'null'), IFNULL(nominal_ditinggalkan_laci, 'null'), "
                         "IFNULL(status_setoran, 'null'), IFNULL(catatan, 'null')) FROM sesi_kasir WHERE id_sesi = {}",
                         id));
  }
  // The journal lines of a session's difference entry.
  std::string jurnal_shift(std::int64_t id) {
    // The entry is found by its document number, SHIFT- and the session id. Lines read as
    // account,debit,credit joined by " / "; a session without an entry gives an empty text.
    return zv::testing::baris_jurnal(*db, fmt::format("SHIFT-{}", id));
  }
};

// The terminal's name is appended straight after the trailing space, so a close of the empty
// terminal is answered with exactly this text.
constexpr const char* kTidakAda = "Tidak ada shift kasir aktif yang ditemukan pada terminal ";

// What a close does first: the session's row locked for update.
bool kunci_sesi_untuk_ditutup(zv::db::Transaction& tx, std::int64_t id) {
  // The exclusive lock lasts until the transaction ends, so the caller must keep tx alive for as
  // long as others should wait. The status is not tested: a session already closed is locked as
  // well. A failed query and a missing row both give false.
  auto row = tx->fetch_optional("SELECT status FROM sesi_kasir WHERE id_sesi = ? FOR UPDATE", {id});
  return row && *row;
}

}  // namespace

TEST_F(ShiftRoutes, OpeningStoresTheSessionAndRefusesASecond) {
  // A negative float is accepted. No terminal is sent, so the session lands on KASIR-01.
  auto r = buka({{"saldo_awal", -150.5}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"id_sesi":1,"pesan":"Shift kasir berhasil dibuka","success":true})");
  // The expected closing balance starts equal to the float, and the closing columns stay NULL
  // until a close fills them.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', id_pengguna, id_terminal, saldo_awal_laci, saldo_akhir_seharusnya, "
              "IFNULL(catatan_operan, 'null'), status, waktu_buka IS NOT NULL, waktu_tutup IS NULL, "
              "status_setoran IS NULL, selisih IS NULL) FROM sesi_kasir"),
            "USR-KASIR|KASIR-01|-150.50|-150.50|null|buka|1|1|1|1");

  // A null terminal counts as a missing one and falls back to KASIR-01, where session 1 is still
  // open.
  r = buka({{"saldo_awal", 0}, {"id_terminal", nullptr}, {"catatan_operan", "lain"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("Terminal KASIR-01 masih memiliki shift kasir aktif (ID Sesi: 1)"));
  // Terminals compare as the column's collation does, in the look-up and the key alike.
  r = buka({{"saldo_awal", 0}, {"id_terminal", "kasir-01"}}, "apoteker");
  // The message repeats the terminal as it was sent, in lower case, though the session found was
  // stored as KASIR-01. Another role's opening is refused too: the limit is per terminal, not per
  // user.
  EXPECT_EQ(r.body, envelope("Terminal kasir-01 masih memiliki shift kasir aktif (ID Sesi: 1)"));

  // The same user on a second terminal, and the empty terminal with an empty note.
  r = buka({{"saldo_awal", 10}, {"id_terminal", "KASIR-02"}});
  EXPECT_EQ(r.status, 200) << r.body;
  // An empty terminal is a terminal of its own and does not fall back to KASIR-01 as null does.
  r = buka({{"saldo_awal", 10}, {"id_terminal", ""}, {"catatan_operan", ""}});
  EXPECT_EQ(r.status, 200) << r.body;
  // CONCAT gives NULL if any part is NULL, so the brackets appear only when the note was stored as
  // an empty string. Id 3 also shows that the two refused openings used up no id.
  EXPECT_EQ(q("SELECT CONCAT('[', id_terminal, ']', catatan_operan IS NULL, '[', catatan_operan, ']') FROM sesi_kasir "
              "WHERE id_sesi = 3"),
            "[]0[]");
  EXPECT_EQ(q("SELECT COUNT(*) FROM sesi_kasir"), "3");

  // After a close the terminal opens again.
  ASSERT_EQ(tutup({{"saldo_aktual", -150.5}}).status, 200);
  // The close above named no terminal and so freed KASIR-01; KASIR-02 and the empty terminal stay
  // open.
  r = buka({{"saldo_awal", 5}});
  EXPECT_EQ(r.body, R"({"id_sesi":4,"pesan":"Shift kasir berhasil dibuka","success":true})");
}

TEST_F(ShiftRoutes, OpeningAttachesTheUsersUnattachedTakingsOfToday) {
  // A closed session, id 1, for the rows that already belong somewhere. It stands on KASIR-09 so
  // that it plays no part in the opening on KASIR-01.
  db->exec("INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, status) VALUES "
           "('USR-KASIR', 'KASIR-09', NOW(), 'tutup')");
  jual("N-OWN", std::nullopt, 100, 0, 0, "batal");  // status does not matter
  jual("N-YESTERDAY", std::nullopt, 100, 0, 0, "selesai", "USR-KASIR", 1);
  jual("N-OTHER", std::nullopt, 100, 0, 0, "selesai", "USR-LAIN");
  jual("N-CLOSED", 1, 100, 0, 0);
  // A transfer refund is attached like a cash one: the method does not matter for attaching,
  // though only cash refunds count in the drawer's sums.
  retur("R-OWN", std::nullopt, 10, "transfer");
  retur("R-YESTERDAY", std::nullopt, 10, "tunai", "USR-KASIR", 1);
  retur("R-OTHER", std::nullopt, 10, "tunai", "USR-LAIN");
  retur("R-CLOSED", 1, 10, "tunai");

  EXPECT_EQ(buka_ok(0), 2);
  // IFNULL marks a row without a session with a dash. Without it CONCAT would yield NULL and
  // GROUP_CONCAT would drop the row from the list unnoticed.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(nomor_nota, '=', IFNULL(id_sesi, '-')) ORDER BY nomor_nota) FROM penjualan"),
            "N-CLOSED=1,N-OTHER=-,N-OWN=2,N-YESTERDAY=-");
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(nomor_retur_jual, '=', IFNULL(id_sesi, '-')) ORDER BY nomor_retur_jual) "
              "FROM retur_penjualan"),
            "R-CLOSED=1,R-OTHER=-,R-OWN=2,R-YESTERDAY=-");
}

TEST_F(ShiftRoutes, GuardAndBodyChecks) {
  // The body is refused before the token is looked at.
  auto r = buka(json::object(), std::nullopt);
  // The body lacks saldo_awal and there is no login either; 422 instead of 401 shows which check
  // runs first.
  EXPECT_EQ(r.status, 422);
  // A null amount is refused like a missing one, not read as 0.
  r = tutup({{"saldo_aktual", nullptr}}, std::nullopt);
  EXPECT_EQ(r.status, 422);
  const std::string tanpa_sesi = envelope("Sesi login tidak ditemukan. Silakan login terlebih dahulu.");
  // The bodies here are valid, so the missing login is the one reason left to refuse. If a body
  // became invalid, the answer would turn into 422.
  for (const auto& [method, path, body] : std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>{
           {"POST", "/api/pos/shift/buka", R"({"saldo_awal":1})"},
           {"POST", "/api/pos/shift/tutup", R"({"saldo_aktual":1})"},
           {"GET", "/api/pos/shift/aktif", std::nullopt},
           {"GET", "/api/pos/shift/1/z-report", std::nullopt}}) {
    r = call(method, path, body);
    EXPECT_EQ(r.status, 401) << path;
    EXPECT_EQ(r.body, tanpa_sesi) << path;
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM sesi_kasir"), "0");
  // A session id that is not a number is refused with 400 before any session is looked for, while
  // an unknown number gets 404 (see ZReport).
  r = call("GET", "/api/pos/shift/abc/z-report", std::nullopt, "kasir");
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(r.body.starts_with("Invalid URL: ")) << r.body;
}

TEST_F(ShiftRoutes, ConcurrentOpeningsOfOneTerminalLetOneThrough) {
  constexpr int kOpenings = 12;
  // Sized before the threads start: each thread writes its own element, so no lock is needed as
  // long as the vector is not resized.
  std::vector<HttpResponse> hasil(kOpenings);
  {
    // The inner block matters: leaving it destroys the jthreads, which joins them, so every answer
    // is in place before hasil is read.
    std::vector<std::jthread> threads;
    // The index is captured by value because the loop goes on changing i while the threads run.
    for (int i = 0; i < kOpenings; ++i) threads.emplace_back([&, i] { hasil[i] = buka({{"saldo_awal", i}}); });
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM sesi_kasir WHERE status = 'buka'"), "1");
  const std::string pemenang = q("SELECT id_sesi FROM sesi_kasir WHERE status = 'buka'");
  int ok = 0;
  for (const auto& r : hasil) {
    if (r.status == 200) {
      ++ok;
      EXPECT_EQ(std::to_string(json::parse(r.body)["id_sesi"].get<std::int64_t>()), pemenang);
    } else {
      EXPECT_EQ(r.status, 400);
      // Every loser must name the winner's session, also one that found no open session when it
      // looked and was stopped later.
      EXPECT_EQ(r.body, envelope("Terminal KASIR-01 masih memiliki shift kasir aktif (ID Sesi: " + pemenang + ")"));
    }
  }
  EXPECT_EQ(ok, 1);
  // The key also refuses a stray second open row written by hand.
  EXPECT_THROW(db->exec("INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, status) "
                        "VALUES ('X', 'KASIR-01', NOW(), 'buka')"),
               std::runtime_error);
}

TEST_F(ShiftRoutes, ActiveShiftShowsTheRunningSummary) {
  const auto id = buka_ok(500);
  // A second open session with a different float. Its 999 must not appear in an answer about
  // KASIR-01, the terminal used when the request names none.
  buka_ok(999, "KASIR-02");
  jual("N1", id, 120, 20, 0);
  jual("N2", id, 0, 0, 50);
  // A cancelled sale is left out of both sums, cash and non-cash.
  jual("N3", id, 1000, 0, 1000, "batal");
  retur("R1", id, 30, "tunai");
  retur("R2", id, 70, "transfer");
  // Expected cash is the float plus cash sales less change, less cash refunds: 500 + (120 - 20) -
  // 30 = 570. The 50 paid without cash and the 70 refunded by transfer do not touch the drawer.
  auto r = call("GET", "/api/pos/shift/aktif", std::nullopt, "gudang");
  ASSERT_EQ(r.status, 200) << r.body;
  auto data = json::parse(r.body)["data"];
  EXPECT_EQ(data["ada_shift_aktif"], true);
  EXPECT_FALSE(data.contains("modal_awal_rekomendasi"));
  auto rekap = data["rekap"];
  // The opening time changes from run to run, so it is taken out of this copy; data keeps it for
  // the length check below.
  rekap.erase("waktu_buka");
  // nlohmann's default object sorts its keys, so the dumped text is stable and an added or missing
  // field fails the test. Doubled braces are fmt's escape for a literal brace.
  EXPECT_EQ(rekap.dump(), fmt::format(R"({{"id_pengguna":"USR-KASIR","id_sesi":{},"id_terminal":"KASIR-01",)"
                                      R"("nama_pengguna":"Kasir Pagi","saldo_akhir_seharusnya":570.0,)"
                                      R"("saldo_awal_laci":500.0,"total_penjualan_non_tunai":50.0,)"
                                      R"("total_penjualan_tunai":100.0,"total_retur_tunai":30.0}})",
                                      id));
  // 19 characters is the length of a time such as 2026-01-02 10:00:00.
  EXPECT_EQ(data["rekap"]["waktu_buka"].get<std::string>().size(), 19u);

  // Refunds above the float and the takings clamp at 0; an unknown user shows its id.
  retur("R3", id, 1000, "tunai");
  // The refunds are now 1030 in cash, so 500 + 100 - 1030 = -430, which is shown as 0.
  db->exec("DELETE FROM pengguna");
  data = json::parse(call("GET", "/api/pos/shift/aktif", std::nullopt, "kasir").body)["data"];
  EXPECT_EQ(data["rekap"]["saldo_akhir_seharusnya"], 0.0);
  EXPECT_EQ(data["rekap"]["nama_pengguna"], "USR-KASIR");
}

TEST_F(ShiftRoutes, RecommendationWithoutAnOpenSession) {
  auto aktif = [&] {
    auto r = call("GET", "/api/pos/shift/aktif", std::nullopt, "kasir");
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body)["data"];
  };
  // The sources after the last closed session, in their order, each only above 0.
  struct Kasus {
    const char* sql;
    double modal;
  };
  // The cases build on each other, since the rows of earlier ones stay; do not reorder them. Last
  // year's balance is ignored. This year's 250 on 111010 counts. Mapping the drawer to 111020 with
  // a balance of 0 still falls through to 250, and once that balance is 500 it goes first.
  for (const auto& k : std::vector<Kasus>{
           {"", 0},
           {"INSERT INTO saldo_awal_akun (tahun, kode_akun, saldo_awal) VALUES (YEAR(CURDATE()) - 1, '111010', 900)", 0},
           {"INSERT INTO saldo_awal_akun (tahun, kode_akun, saldo_awal) VALUES (YEAR(CURDATE()), '111010', 250)", 250},
           {"INSERT INTO pemetaan_akun (kunci_transaksi, kode_akun) VALUES ('kas_laci_kasir', '111020');"
            "INSERT INTO saldo_awal_akun (tahun, kode_akun, saldo_awal) VALUES (YEAR(CURDATE()), '111020', 0)",
            250},
           {"UPDATE saldo_awal_akun SET saldo_awal = 500 WHERE kode_akun = '111020'", 500},
       }) {
    if (*k.sql) db->exec(k.sql);
    auto data = aktif();
    // One decimal matches how the JSON library writes such whole doubles, 250.0 for example.
    EXPECT_EQ(data.dump(), fmt::format(R"({{"ada_shift_aktif":false,"modal_awal_rekomendasi":{:.1f},)"
                                       R"("serah_terima_terakhir":null}})",
                                       k.modal))
        << k.sql;
  }
  // The service function called directly must agree with the last answer of the route.
  EXPECT_EQ(zv::service::rekomendasi_modal_awal(db->pool(), "KASIR-01").value(), 500.0);

  // A session open on another terminal is not shown.
  buka_ok(100, "KASIR-02");
  EXPECT_EQ(aktif()["ada_shift_aktif"], false);

  // The last closed session of KASIR-01 decides, whatever it left (also 0): the later
  // close, then the higher id of two closed at the same second.
  db->exec("INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, status, waktu_tutup, "
           "nominal_ditinggalkan_laci, nominal_setor_kas_besar, saldo_akhir_aktual, catatan_operan) VALUES "
           "('USR-KASIR', 'KASIR-01', NOW(), 'tutup', '2026-01-02 10:00:00', 150, 0, 150, NULL), "
           "('USR-LAIN', 'KASIR-01', NOW(), 'tutup', '2026-01-01 10:00:00', 700, 0, 700, NULL)");
  // These two sessions got ids 2 and 3, as KASIR-02 took 1. Session 3 has the higher id but closed
  // a day earlier, so session 2 and its 150 win: the closing time goes before the id.
  auto data = aktif();
  EXPECT_EQ(data["modal_awal_rekomendasi"], 150.0);
  EXPECT_EQ(data["serah_terima_terakhir"].dump(),
            R"({"catatan_operan":null,"id_pengguna_terakhir":"USR-KASIR","id_sesi_terakhir":2,)"
            R"("nama_pengguna_terakhir":"Kasir Pagi","nominal_ditinggalkan_laci":150.0,"nominal_setor_kas_besar":0.0,)"
            R"("waktu_tutup_terakhir":"2026-01-02 10:00:00"})");
  // Closed at the same second as session 2 but with a higher id, so this one decides. It left 0 in
  // the drawer, and then the counted cash of 320 stands in for the amount left; the deposit of 180
  // is not taken off.
  db->exec("INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, status, waktu_tutup, "
           "nominal_ditinggalkan_laci, nominal_setor_kas_besar, saldo_akhir_aktual, catatan_operan) VALUES "
           "('USR-HILANG', 'KASIR-01', NOW(), 'tutup', '2026-01-02 10:00:00', 0, 180, 320, 'serah')");
  data = aktif();
  EXPECT_EQ(data["modal_awal_rekomendasi"], 320.0);
  EXPECT_EQ(data["serah_terima_terakhir"]["nominal_ditinggalkan_laci"], 320.0);
  EXPECT_EQ(data["serah_terima_terakhir"]["nominal_setor_kas_besar"], 180.0);
  // A user without a row in pengguna is shown by id.
  EXPECT_EQ(data["serah_terima_terakhir"]["nama_pengguna_terakhir"], "USR-HILANG");
  EXPECT_EQ(data["serah_terima_terakhir"]["catatan_operan"], "serah");
  // With both the amount left and the count at 0 the recommendation is 0, although 500 is still
  // there as the opening balance of 111020.
  db->exec("UPDATE sesi_kasir SET saldo_akhir_aktual = 0 WHERE id_pengguna = 'USR-HILANG'");
  EXPECT_EQ(aktif()["modal_awal_rekomendasi"], 0.0);  // the opening balances are not consulted
}

TEST_F(ShiftRoutes, CloseTable) {
  // float, sales (cash, change, non-cash, status), returns (amount, method), count ->
  // stored columns and the difference entry's lines.
  struct Jual {
    double tunai, kembali, non_tunai;
    const char* status;
  };
  struct Retur {
    double total;
    const char* metode;
  };
  struct Kasus {
    const char* nama;
    double modal;
    std::vector<Jual> jual;
    std::vector<Retur> retur;
    json body;
    // The leading status and closing-time flag are the same in every case, so the loop adds
    // "tutup|1|" itself.
    std::string kolom;  // from total_penjualan_tunai on
    std::string jurnal;
  };
  // Difference = count - max(0, float + cash - change - cash refunds). Shortage: 875.5 - 900 =
  // -24.5, debited to 520030 and credited to 111010. Overage: 920 - (800 + 150 - 50) = 20, the
  // other way round with 420040. An entry needs a difference beyond 0.01 either way, tested before
  // rounding: 0.01 posts nothing, while 0.011 posts 0.01.
  const std::vector<Kasus> table{
      {"even", 500, {{250, 0, 0, "selesai"}}, {{50, "tunai"}}, {{"saldo_aktual", 700}},
       "250.00|0.00|50.00|700.00|700.00|0.00|0.00|700.00|tanpa_setoran|null", ""},
      {"clamped at 0", 0, {{20000, 0, 0, "selesai"}}, {{50000, "tunai"}}, {{"saldo_aktual", 0}},
       "20000.00|0.00|50000.00|0.00|0.00|0.00|0.00|0.00|tanpa_setoran|null", ""},
      {"shortage", 900, {{0, 0, 300, "selesai"}, {1000, 0, 0, "batal"}}, {{40, "transfer"}},
       {{"saldo_aktual", 875.5}},
       "0.00|300.00|0.00|900.00|875.50|-24.50|0.00|875.50|tanpa_setoran|null", "520030,24.50,0.00 / 111010,0.00,24.50"},
      {"overage with a deposit", 800, {{150, 50, 0, "selesai"}}, {},
       {{"saldo_aktual", 920}, {"nominal_setor_kas_besar", 300}},
       "100.00|0.00|0.00|900.00|920.00|20.00|300.00|620.00|menunggu_verifikasi|null",
       "111010,20.00,0.00 / 420040,0.00,20.00"},
      {"+0.01", 0, {}, {}, {{"saldo_aktual", 0.01}, {"nominal_ditinggalkan_laci", 7}},
       "0.00|0.00|0.00|0.00|0.01|0.01|0.00|7.00|tanpa_setoran|null", ""},
      {"-0.01", 0, {}, {}, {{"saldo_aktual", -0.01}, {"nominal_setor_kas_besar", -5}},
       "0.00|0.00|0.00|0.00|-0.01|-0.01|-5.00|4.99|tanpa_setoran|null", ""},
      {"0.011", 0, {}, {}, {{"saldo_aktual", 0.011}}, "0.00|0.00|0.00|0.00|0.01|0.01|0.00|0.01|tanpa_setoran|null",
       "111010,0.01,0.00 / 420040,0.00,0.01"},
  };
  // The amount left is the count less the deposit, 920 - 300 = 620, unless the request sends it,
  // as the 7 does. A deposit of -5 is stored as sent and leaves -0.01 + 5 = 4.99, but only one
  // above 0 waits for verification.
  int n = 0;
  for (const auto& k : table) {
    // Each case has its own terminal. The sessions are the first in the table, so their ids equal
    // n, and SHIFT-3 and SHIFT-4 below are the shortage and the overage.
    const std::string terminal = fmt::format("T-{}", ++n);
    const auto id = buka_ok(k.modal, terminal);
    int i = 0;
    // i runs on through the returns, and together with n it keeps the numbers distinct across
    // cases.
    for (const auto& j : k.jual) jual(fmt::format("N-{}-{}", n, ++i), id, j.tunai, j.kembali, j.non_tunai, j.status);
    for (const auto& r : k.retur) retur(fmt::format("R-{}-{}", n, ++i), id, r.total, r.metode);
    json body = k.body;
    body["id_terminal"] = terminal;
    auto r = tutup(body, "apoteker");  // any role closes anyone's session
    ASSERT_EQ(r.status, 200) << k.nama << ": " << r.body;
    EXPECT_EQ(kolom_tutup(id), "tutup|1|" + k.kolom) << k.nama;
    EXPECT_EQ(jurnal_shift(id), k.jurnal) << k.nama;
  }
  // The entry belongs to whoever closed the shift, here the apoteker, not to the opener. The
  // description writes amounts without trailing zeros, unlike the stored columns.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', keterangan, id_pengguna) FROM jurnal WHERE nomor_bukti = 'SHIFT-3'"),
            "SELISIH KAS KURANG TUTUP SHIFT KASIR #3 (FISIK: Rp 875.5, SEHARUSNYA: Rp 900)|USR-APOTEKER");
  EXPECT_EQ(q("SELECT keterangan FROM jurnal WHERE nomor_bukti = 'SHIFT-4'"),
            "SELISIH KAS LEBIH TUTUP SHIFT KASIR #4 (FISIK: Rp 920, SEHARUSNYA: Rp 900)");
  // Entries come from the shortage, the overage and 0.011; the four other cases post none.
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal"), "3");
}

TEST_F(ShiftRoutes, CloseAnswersWithTheReportAndUsesMappedAccounts) {
  // Both accounts of a shortage are mapped to codes other than the defaults 111010 and 520030, so
  // the entry shows whether the mapping was read.
  db->exec("INSERT INTO pemetaan_akun (kunci_transaksi, kode_akun) VALUES ('kas_laci_kasir', '111099'), "
           "('selisih_kas_kurang', '520099')");
  auto r = tutup({{"saldo_aktual", 1}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope(std::string(kTidakAda) + "KASIR-01"));
  // The empty terminal is looked up as itself, so nothing follows the prefix in the message.
  r = tutup({{"saldo_aktual", 1}, {"id_terminal", ""}});
  EXPECT_EQ(r.body, envelope(std::string(kTidakAda)));

  db->exec("UPDATE pengguna SET nama_lengkap = 'Kasir Pagi' WHERE id_pengguna = 'USR-KASIR'");
  const auto id = buka_ok(100);
  jual("N1", id, 60, 10, 25);
  retur("R1", id, 5, "tunai");
  // Expected 100 + (60 - 10) - 5 = 145, counted 140, so the difference is -5, which the client's
  // selisih agrees with. Of the 140, 100 is deposited and 40 stays in the drawer. The note is
  // trimmed because an allocation label goes in front of it.
  r = tutup({{"saldo_aktual", 140},
             {"selisih", -5},
             {"nominal_setor_kas_besar", 100},
             {"pilihan_alokasi", "sebagian"},
             {"catatan", "  aman  "}},
            "pemilik");
  ASSERT_EQ(r.status, 200) << r.body;
  auto jawab = json::parse(r.body);
  EXPECT_EQ(jawab["pesan"], "Shift kasir berhasil ditutup");
  EXPECT_EQ(jawab["success"], true);
  auto z = jawab["z_report"];
  EXPECT_EQ(z["waktu_tutup"].get<std::string>().size(), 19u);
  z.erase("waktu_buka");
  z.erase("waktu_tutup");
  EXPECT_EQ(z.dump(), fmt::format(R"({{"catatan":"[Alokasi: Setor Sebagian & Operan Sebagian] aman",)"
                                  R"("catatan_operan":null,"id_pengguna":"USR-KASIR","id_sesi":{},)"
                                  R"("id_terminal":"KASIR-01","nama_kasir":"Kasir Pagi",)"
                                  R"("nominal_ditinggalkan_laci":40.0,"nominal_setor_kas_besar":100.0,)"
                                  R"("saldo_akhir_aktual":140.0,"saldo_akhir_seharusnya":145.0,)"
                                  R"("saldo_awal_laci":100.0,"selisih":-5.0,"status":"tutup",)"
                                  R"("status_setoran":"menunggu_verifikasi","total_penjualan_non_tunai":25.0,)"
                                  R"("total_penjualan_tunai":50.0,"total_retur_tunai":5.0}})",
                                  id));
  // The session's user stays the opener; mapped codes are used, a missing key falls back.
  EXPECT_EQ(q("SELECT id_pengguna FROM sesi_kasir"), "USR-KASIR");
  // Both lines carry the difference without its sign; which account is debited tells a shortage
  // from an overage.
  EXPECT_EQ(jurnal_shift(id), "520099,5.00,0.00 / 111099,0.00,5.00");
  EXPECT_EQ(q("SELECT id_pengguna FROM jurnal"), "USR-PEMILIK");

  // The Z-report route gives the same object under data, for any role.
  r = call("GET", fmt::format("/api/pos/shift/{}/z-report", id), std::nullopt, "gudang");
  ASSERT_EQ(r.status, 200);
  // Compares the whole object, times included, so the answer to the close must equal what is read
  // back from the stored session.
  EXPECT_EQ(json::parse(r.body)["data"], jawab["z_report"]);

  // A closed session is no longer found, so a repeated close gets the same answer as one with no
  // shift at all.
  r = tutup({{"saldo_aktual", 1}});
  EXPECT_EQ(r.body, envelope(std::string(kTidakAda) + "KASIR-01"));
}

TEST_F(ShiftRoutes, ClosingNoteAndLabels) {
  using zv::service::catatan_tutup_shift;
  using O = std::optional<std::string>;
  struct Kasus {
    O pilihan, catatan;
    std::string catatan_akhir;
  };
  // With a choice given, the note is trimmed, Unicode blanks such as U+00A0 and U+3000 included,
  // and dropped if nothing remains. An unknown choice is put in the label exactly as sent: case
  // and blanks count, so " setor" is not "setor". With an empty or missing choice the note passes
  // through untouched.
  for (const auto& k : std::vector<Kasus>{
           {"setor", "  \u00a0uang pas\t\n", "[Alokasi: Setor ke Kas Besar] uang pas"},
           {"setor_semua", std::nullopt, "[Alokasi: Setor ke Kas Besar]"},
           {"operan", " \u3000 ", "[Alokasi: Operan Antar Shift]"},
           {"bagi_sebagian", "x", "[Alokasi: Setor Sebagian & Operan Sebagian] x"},
           {"Setor", std::nullopt, "[Alokasi: Setor]"},
           {" setor", "y", "[Alokasi:  setor] y"},
           {"", "  apa adanya  ", "  apa adanya  "},
           {std::nullopt, " b ", " b "},
           {std::nullopt, std::nullopt, ""},
           {std::nullopt, "", ""},
       }) {
    EXPECT_EQ(catatan_tutup_shift(k.pilihan, k.catatan), k.catatan_akhir)
        << k.pilihan.value_or("<none>") << " / " << k.catatan.value_or("<none>");
  }
  // An empty note is stored NULL; one of blanks without a label is stored as sent.
  auto id = buka_ok(0);
  ASSERT_EQ(tutup({{"saldo_aktual", 0}, {"pilihan_alokasi", ""}, {"catatan", ""}}).status, 200);
  EXPECT_EQ(q(fmt::format("SELECT catatan IS NULL FROM sesi_kasir WHERE id_sesi = {}", id)), "1");
  id = buka_ok(0);
  ASSERT_EQ(tutup({{"saldo_aktual", 0}, {"catatan", "  "}}).status, 200);
  // The brackets make the two stored blanks visible in the comparison.
  EXPECT_EQ(q(fmt::format("SELECT CONCAT('[', catatan, ']') FROM sesi_kasir WHERE id_sesi = {}", id)), "[  ]");
}

TEST_F(ShiftRoutes, RefusedEntryLeavesTheSessionOpen) {
  const auto id = buka_ok(100);
  // SIGNAL makes the insert of a journal line fail with this text, in the middle of the close. The
  // message must reach the client, and what the close had already written must be rolled back.
  db->exec("CREATE TRIGGER tolak_detail_jurnal BEFORE INSERT ON detail_jurnal FOR EACH ROW "
           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'detail jurnal ditolak'");
  // A snapshot from before the attempt. Comparing against it shows that no closing column kept a
  // value from the failed close.
  const std::string sebelum = kolom_tutup(id);
  auto r = tutup({{"saldo_aktual", 90}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("detail jurnal ditolak"));
  EXPECT_EQ(kolom_tutup(id), sebelum);
  EXPECT_EQ(sebelum, "buka|0|null|null|null|100.00|null|null|null|null|null|null");
  // The trigger sits on detail_jurnal alone, so a header in jurnal could have been inserted; none
  // may remain.
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal"), "0");
  // Without a difference nothing is posted and the close goes through; so does a retry.
  db->exec("DROP TRIGGER tolak_detail_jurnal");
  // The count of 90 against 100 gives a shortage of 10, now posted with the default accounts.
  r = tutup({{"saldo_aktual", 90}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(jurnal_shift(id), "520030,10.00,0.00 / 111010,0.00,10.00");
}

TEST_F(ShiftRoutes, TwoClosesOfOneSessionCloseItOnce) {
  // Each round opens the same terminal again, which works only if the previous round really closed
  // its session.
  for (int putaran = 0; putaran < 3; ++putaran) {
    const auto id = buka_ok(100);
    constexpr int kCloses = 6;
    std::vector<HttpResponse> hasil(kCloses);
    {
      std::vector<std::jthread> threads;
      // Every request counts a different amount, so the differences run from 50 to 55. An entry
      // posted by one request beside a row stored by another would show up as unequal amounts
      // below.
      for (int i = 0; i < kCloses; ++i)
        threads.emplace_back([&, i] { hasil[i] = tutup({{"saldo_aktual", 150 + i}}); });
    }
    int ok = 0;
    for (const auto& r : hasil) {
      if (r.status == 200) ++ok;
      else
        EXPECT_EQ(r.body, envelope(std::string(kTidakAda) + "KASIR-01"));
    }
    EXPECT_EQ(ok, 1);
    // The losers wait for the winner's lock and must then find the session closed; otherwise a
    // second entry would be posted.
    EXPECT_EQ(q(fmt::format("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti = 'SHIFT-{}'", id)), "1");
    // The entry is the stored difference's.
    EXPECT_EQ(q(fmt::format("SELECT (SELECT selisih FROM sesi_kasir WHERE id_sesi = {0}) = "
                            "(SELECT SUM(d.debet) FROM jurnal j JOIN detail_jurnal d ON d.nomor_jurnal = j.nomor_jurnal "
                            "WHERE j.nomor_bukti = 'SHIFT-{0}')",
                            id)),
              "1");
  }
}

TEST_F(ShiftRoutes, CloseWaitsForASaleHoldingTheSession) {
  const auto id = buka_ok(100);
  auto& pool = db->pool();
  // This transaction runs beside the server's requests and plays the sale, so the test decides how
  // long the lock is held.
  auto tx = pool.begin();
  ASSERT_TRUE(tx) << tx.error().message;
  // What a sale does: the shared lock on its looked-up session, then its row.
  auto buka = zv::repository::kunci_sesi_bersama(*tx, id);
  // The first check is that the query worked, the second that the session was found open.
  ASSERT_TRUE(buka && *buka);
  ASSERT_TRUE((*tx)->execute("INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_sesi, id_jenis_harga, "
                             "jenis_penjualan, metode_pembayaran, nominal_tunai, tipe_ppn, id_pengguna) VALUES "
                             "('N-RACE', NOW(), ?, 'UMUM', 'bebas', 'tunai', 40, 'non_ppn', 'USR-KASIR')",
                             {id}));
  auto close = std::async(std::launch::async, [&] { return tutup({{"saldo_aktual", 140}}); });
  // The timeout shows that the close is blocked by the shared lock. Keep this an EXPECT: an early
  // return would destroy the future first, and its destructor waits for the request while tx still
  // holds the lock.
  EXPECT_EQ(close.wait_for(500ms), std::future_status::timeout);
  // The commit must come before close.get(), or the test would wait for a request that waits for
  // it.
  ASSERT_TRUE(tx->commit());
  auto r = close.get();
  ASSERT_EQ(r.status, 200) << r.body;
  // The 40 is counted, 100 + 40 = 140, so the close adds up the takings after it has the lock.
  // Sums taken earlier would show 0.00 in cash and a difference of 40.
  EXPECT_EQ(kolom_tutup(id), "tutup|1|40.00|0.00|0.00|140.00|140.00|0.00|0.00|140.00|tanpa_setoran|null");
}

TEST_F(ShiftRoutes, ASaleWaitingOnAClosingSessionStoresNoSession) {
  // The sale route needs a real medicine, unit and batch. The stock of 20 covers the four sales
  // made here, one tablet each.
  db->exec(R"sql(
    INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES ('OBT-B', 'Obat B', 'Tablet', 20);
    INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali) VALUES (3, 'OBT-B', 'Tablet', 1);
    INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                            status_batch) VALUES (5, 'OBT-B', 'B-1', '2028-01-31', 20, 50, 'aktif');
  )sql");
  // No id_sesi is sent, so the server finds the session itself; the paid amount equals one item at
  // 1000.
  const json sale = {{"metode_pembayaran", "tunai"}, {"nominal_tunai", 1000},      {"nominal_non_tunai", 0},
                     {"diskon_nominal", 0},          {"biaya_resep_embalase", 0}, {"ppn_nominal", 0},
                     {"nominal_bayar", 1000},
                     {"items", json::array({{{"id_obat", "OBT-B"}, {"id_satuan", 3}, {"jumlah", 1},
                                             {"harga_satuan", 1000}}})}};
  const auto id = buka_ok(0);
  // A sale while the session is open joins it.
  ASSERT_EQ(call("POST", "/api/pos/penjualan", sale.dump(), "kasir").status, 200);
  EXPECT_EQ(q("SELECT GROUP_CONCAT(IFNULL(id_sesi, '-')) FROM penjualan"), std::to_string(id));

  // A close holds the row; the sale looks the session up, then waits on it.
  auto& pool = db->pool();
  auto tx = pool.begin();
  ASSERT_TRUE(tx);
  ASSERT_TRUE(kunci_sesi_untuk_ditutup(*tx, id));
  // The change is not committed yet, so the sale's plain look-up can still see the session as
  // open. It must learn the new status once it gets the lock.
  ASSERT_TRUE((*tx)->execute("UPDATE sesi_kasir SET status = 'tutup', waktu_tutup = NOW() WHERE id_sesi = ?", {id}));
  auto jual_lagi = std::async(std::launch::async, [&] { return call("POST", "/api/pos/penjualan", sale.dump(), "kasir"); });
  EXPECT_EQ(jual_lagi.wait_for(500ms), std::future_status::timeout);
  ASSERT_TRUE(tx->commit());
  auto r = jual_lagi.get();
  ASSERT_EQ(r.status, 200) << r.body;
  // The first sale keeps its session and the one that waited has none: its session was closed by
  // the time the lock came free, so the sale is stored without it instead of being refused.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(IFNULL(id_sesi, '-') ORDER BY nomor_nota) FROM penjualan"),
            std::to_string(id) + ",-");
  // A sale naming its session keeps it unchecked.
  json named = sale;
  // The session named here is already closed by now, and the sale still joins it.
  named["id_sesi"] = id;
  ASSERT_EQ(call("POST", "/api/pos/penjualan", named.dump(), "kasir").status, 200);
  EXPECT_EQ(q(fmt::format("SELECT COUNT(*) FROM penjualan WHERE id_sesi = {}", id)), "2");
  // It still waits for a close of that session, so a close counts what it names.
  { auto selesai = std::move(*tx); }  // gives the first connection back
  auto tx2 = pool.begin();
  ASSERT_TRUE(tx2);
  ASSERT_TRUE(kunci_sesi_untuk_ditutup(*tx2, id));
  auto bernama = std::async(std::launch::async, [&] { return call("POST", "/api/pos/penjualan", named.dump(), "kasir"); });
  EXPECT_EQ(bernama.wait_for(500ms), std::future_status::timeout);
  ASSERT_TRUE(tx2->commit());
  EXPECT_EQ(bernama.get().status, 200);
  // The first sale and the two that named the session make three; the sale that waited without a
  // name is not among them.
  EXPECT_EQ(q(fmt::format("SELECT COUNT(*) FROM penjualan WHERE id_sesi = {}", id)), "3");
}

TEST_F(ShiftRoutes, ZReport) {
  auto r = call("GET", "/api/pos/shift/999/z-report", std::nullopt, "kasir");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, envelope("Data closing shift ID 999 tidak ditemukan"));
  // A negative number is still a valid id in the URL, so it is looked up and not found, unlike the
  // letters in GuardAndBodyChecks.
  r = call("GET", "/api/pos/shift/-3/z-report", std::nullopt, "kasir");
  EXPECT_EQ(r.body, envelope("Data closing shift ID -3 tidak ditemukan"));

  // An open session of a user no longer known.
  auto id = buka_ok(75);
  db->exec("DELETE FROM pengguna");
  r = call("GET", fmt::format("/api/pos/shift/{}/z-report", id), std::nullopt, "kasir");
  ASSERT_EQ(r.status, 200) << r.body;
  auto data = json::parse(r.body)["data"];
  // Counted before the opening time is taken out: 18 fields are left for the text below.
  EXPECT_EQ(data.size(), 19u);
  data.erase("waktu_buka");
  // Without a user row the cashier reads "Kasir", where the active-shift route shows the id.
  // Amounts still NULL in an open session come out as 0.0, while texts and the closing time stay
  // null.
  EXPECT_EQ(data.dump(), fmt::format(R"({{"catatan":null,"catatan_operan":null,"id_pengguna":"USR-KASIR",)"
                                     R"("id_sesi":{},"id_terminal":"KASIR-01","nama_kasir":"Kasir",)"
                                     R"("nominal_ditinggalkan_laci":0.0,"nominal_setor_kas_besar":0.0,)"
                                     R"("saldo_akhir_aktual":0.0,"saldo_akhir_seharusnya":75.0,"saldo_awal_laci":75.0,)"
                                     R"("selisih":0.0,"status":"buka","status_setoran":null,)"
                                     R"("total_penjualan_non_tunai":0.0,"total_penjualan_tunai":0.0,)"
                                     R"("total_retur_tunai":0.0,"waktu_tutup":null}})",
                                     id));
  // A database failure answers 404 too.
  db->exec("ALTER TABLE sesi_kasir RENAME COLUMN catatan TO catatan_lama");
  // The column keeps its new name until the test ends, so checks that need a working sesi_kasir
  // belong above this point.
  r = call("GET", fmt::format("/api/pos/shift/{}/z-report", id), std::nullopt, "kasir");
  EXPECT_EQ(r.status, 404);
  // The body carries the database's own message, which names the column it could not find.
  EXPECT_NE(r.body.find("catatan"), std::string::npos) << r.body;
}

TEST_F(ShiftRoutes, DisagreeingClientDifferenceIsLogged) {
  // A writable array, not a pointer to a literal: mkstemp puts the chosen name in place of the
  // X's, and the file is read and removed by that name.
  char tmpl[] = "/tmp/zv-shift-XXXXXX";
  const int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  zv::log::install(zv::log::Filter::default_filter(), false, fd);
  // Server difference -124.5 (float 1000, count 875.5): -124.46 is within 0.05, -124.44 not.
  for (const auto& klien : std::vector<std::optional<double>>{-124.46, std::nullopt, -124.44}) {
    // The three rounds get sessions 1, 2 and 3, so the expected log line with session 3 belongs to
    // the last claim, -124.44.
    const auto id = buka_ok(1000);
    zv::model::TutupShiftRequest req;
    req.saldo_aktual = 875.5;
    req.selisih = klien;
    // The service is called directly and so runs on the test's own thread, the one whose log is
    // flushed below.
    auto z = zv::service::tutup_shift(db->pool(), "USR-KASIR", req);
    ASSERT_TRUE(z) << z.error().pesan;
    // The server's figure is returned and stored whatever the client claimed: 875.5 - 1000 =
    // -124.5.
    EXPECT_EQ(z->selisih.nilai, -124.5);
    EXPECT_EQ(q(fmt::format("SELECT selisih FROM sesi_kasir WHERE id_sesi = {}", id)), "-124.50");
  }
  // Must come before the file is read, or lines still buffered for this thread would be missing.
  zv::log::flush_thread();
  // Moves the log to standard output and turns it off before fd is closed, so nothing logs to a
  // closed descriptor.
  zv::log::install(zv::log::Filter::parse("off", nullptr), false, 1);
  std::ifstream in(tmpl);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::close(fd);
  ::unlink(tmpl);
  const std::string line = " WARN zenvaro::service::penjualan_service: Inkonsistensi selisih shift kasir "
                           "[Terminal: KASIR-01, Sesi: 3]! Klien mengklaim: -124.44, Server menghitung: -124.5";
  EXPECT_NE(all.find(line), std::string::npos) << all;
  // The first and the last match are the same, so exactly one warning was written. The check above
  // rules out that both searches found nothing.
  EXPECT_EQ(all.find("Inkonsistensi"), all.rfind("Inkonsistensi")) << all;
}
