// The chart of accounts: list, add, edit, delete or retire.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::TestDatabase;

namespace {

// Sends requests to the account routes and compares status, complete answer and stored row. The
// fixture starts each test with a header account, a system account below it and a retired account,
// and the tests then list, add, edit and delete on top of these. The case tables run in order on
// one database, so a case can depend on what earlier ones wrote. Several cases carry more than one
// mistake at once, which fixes the order of the checks as well as their texts.
class AkunRoutes : public zv::testing::RouteTest {
 protected:
  // The codes are chosen so that text order (1100, 111010, 2) differs from numeric order (2, 1100,
  // 111010).
  AkunRoutes() : RouteTest(TestDatabase::Options{.load_defaults = false}) {
    db->exec(R"sql(
      INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header,
                                 apakah_kas_bank, apakah_sistem, keterangan, status_aktif) VALUES
        ('1100', 'Aset Lancar', 'aset', 'debet', NULL, 1, 0, 0, NULL, 1),
        ('111010', 'Kas Laci Kasir', 'aset', 'debet', '1100', 0, 1, 1, 'laci', 1),
        ('2', 'Lama', 'kewajiban', 'kredit', NULL, 0, 0, 0, NULL, 0);
    )sql");
  }
  // NULL is spelled out because CONCAT_WS would skip it. That keeps an empty note, seen as two
  // bars in a row, apart from a note that is NULL.
  std::string row(const std::string& kode) {
    return db->query_value(
        "SELECT CONCAT_WS('|', nama_akun, kategori_akun, posisi_normal, IFNULL(parent_kode, 'NULL'), is_header, "
        "apakah_kas_bank, apakah_sistem, IFNULL(keterangan, 'NULL'), status_aktif) FROM akun_keuangan "
        "WHERE kode_akun = '" + kode + "'");
  }
};

TEST_F(AkunRoutes, ListIsOpenInTextOrderWithFlagsAsNumbers) {
  // No role is passed, so the list has to answer without a login.
  auto r = call("GET", "/api/keuangan/akun");
  ASSERT_EQ(r.status, 200) << r.body;
  // Comparing the raw text also pins down what a parsed comparison could miss: the order of the
  // keys and flags written as 0 and 1. The retired account is part of the list.
  EXPECT_EQ(r.body,
            R"({"data":[)"
            R"({"apakah_kas_bank":0,"apakah_sistem":0,"is_header":1,"kategori_akun":"aset","keterangan":null,"kode_akun":"1100","nama_akun":"Aset Lancar","parent_kode":null,"posisi_normal":"debet","status_aktif":1},)"
            R"({"apakah_kas_bank":1,"apakah_sistem":1,"is_header":0,"kategori_akun":"aset","keterangan":"laci","kode_akun":"111010","nama_akun":"Kas Laci Kasir","parent_kode":"1100","posisi_normal":"debet","status_aktif":1},)"
            R"({"apakah_kas_bank":0,"apakah_sistem":0,"is_header":0,"kategori_akun":"kewajiban","keterangan":null,"kode_akun":"2","nama_akun":"Lama","parent_kode":null,"posisi_normal":"kredit","status_aktif":0})"
            R"(],"success":true})");
  db->exec("DELETE FROM akun_keuangan");
  // With no accounts left, data is an empty array and not null.
  EXPECT_EQ(call("GET", "/api/keuangan/akun").body, R"({"data":[],"success":true})");
}

TEST_F(AkunRoutes, AddNormalisesAndRefusesInOrder) {
  struct Case {
    const char* body;
    const char* pesan;  // nullptr: added
  };
  const Case cases[] = {
      {R"({"kode_akun":" ","nama_akun":"X","kategori_akun":"salah","posisi_normal":"salah"})",
       "Kode akun dan nama akun tidak boleh kosong"},
      {R"({"kode_akun":"9","nama_akun":"\u3000","kategori_akun":"aset","posisi_normal":"debet"})",
       "Kode akun dan nama akun tidak boleh kosong"},
      {R"({"kode_akun":"9","nama_akun":"X","kategori_akun":" Asset ","posisi_normal":"salah"})",
       "Kategori akun 'asset' tidak valid"},
      {R"({"kode_akun":"9","nama_akun":"X","kategori_akun":"aset","posisi_normal":" DEBIT"})",
       "Posisi normal 'debit' tidak valid. Harus 'debet' atau 'kredit'"},
      {R"({"kode_akun":"9","nama_akun":"X","kategori_akun":"aset","posisi_normal":"debet","parent_kode":" 9 "})",
       "Akun induk (parent) '9' tidak ditemukan"},
      {R"({"kode_akun":" 2 ","nama_akun":"X","kategori_akun":"aset","posisi_normal":"debet"})",
       "Kode akun '2' sudah digunakan"},
      {R"({"kode_akun":" 113010 ","nama_akun":" Piutang ","kategori_akun":"ASET  ","posisi_normal":"Debet",)"
       R"("parent_kode":" 2 ","is_header":true,"keterangan":"","apakah_sistem":1,"status_aktif":0})",
       nullptr},
      {R"({"kode_akun":"113020","nama_akun":"P2","kategori_akun":"beban","posisi_normal":"kredit","parent_kode":"  ",)"
       R"("is_header":null})",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = call("POST", "/api/keuangan/akun", c.body, "pemilik");
    if (c.pesan) {
      EXPECT_EQ(r.status, 400);
      EXPECT_EQ(r.body, envelope(c.pesan));
    } else {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body, envelope("Akun keuangan baru berhasil ditambahkan", true));
    }
  }
  // Of the fields sent, apakah_sistem 1 and status_aktif 0 have no effect: a new account is stored
  // as 0 and 1. The parent may be a retired account, and an empty note stays an empty text.
  EXPECT_EQ(row("113010"), "Piutang|aset|debet|2|1|0|0||1");
  // A blank parent becomes NULL, a null flag becomes 0 and a note that was not sent is NULL.
  EXPECT_EQ(row("113020"), "P2|beban|kredit|NULL|0|0|0|NULL|1");
  // Three accounts from the fixture plus the two accepted cases; the refused ones left nothing
  // behind.
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM akun_keuangan"), "5");
}

TEST_F(AkunRoutes, AddChecksBodyThenLoginThenRole) {
  // The number 1 is no boolean for is_header, so reading the body fails. No login is sent either,
  // and the answer is 422 and not 401, which shows that the body is read first.
  auto bad = call("POST", "/api/keuangan/akun", R"({"kode_akun":"9","nama_akun":"X","kategori_akun":"aset",)"
                                                R"("posisi_normal":"debet","is_header":1})");
  EXPECT_EQ(bad.status, 422);
  EXPECT_TRUE(bad.body.starts_with("Failed to deserialize the JSON body")) << bad.body;
  const std::string ok = R"({"kode_akun":"9","nama_akun":"X","kategori_akun":"aset","posisi_normal":"debet"})";
  // The same request with a readable body now gets as far as the login check.
  EXPECT_EQ(call("POST", "/api/keuangan/akun", ok).status, 401);
  auto kasir = call("POST", "/api/keuangan/akun", ok, "kasir");
  EXPECT_EQ(kasir.status, 403);
  // With a login present, the role decides, and the refusal names the role that was sent.
  EXPECT_EQ(kasir.body, gate("kasir"));
}

TEST_F(AkunRoutes, EditNormalisesKeepsSystemSidesAndRefuses) {
  struct Case {
    const char* path;
    const char* body;
    const char* pesan;
    bool ok;
  };
  // Read together, the refusals give the order of the checks: account exists, name, own parent,
  // parent exists, category, side. The second case, for example, is wrong in every field and
  // reports the name. The code in the path is trimmed as well, so %209%20 is looked up as 9. The
  // last case sends the invalid sides "bukan" and still succeeds, because a system account keeps
  // its stored category and side.
  const Case cases[] = {
      {"/api/keuangan/akun/%209%20", R"({"nama_akun":"X","kategori_akun":"aset","posisi_normal":"debet"})",
       "Akun rekening '9' tidak ditemukan", false},
      {"/api/keuangan/akun/2", R"({"nama_akun":" ","kategori_akun":"x","posisi_normal":"x","parent_kode":"nope"})",
       "Nama akun rekening tidak boleh kosong", false},
      {"/api/keuangan/akun/2", R"({"nama_akun":"X","kategori_akun":"x","posisi_normal":"x","parent_kode":" 2 "})",
       "Akun tidak boleh memilih dirinya sendiri sebagai akun induk (parent)", false},
      {"/api/keuangan/akun/2", R"({"nama_akun":"X","kategori_akun":"x","posisi_normal":"x","parent_kode":"77"})",
       "Akun induk (parent) '77' tidak ditemukan", false},
      {"/api/keuangan/akun/2", R"({"nama_akun":"X","kategori_akun":" ASSET ","posisi_normal":"x"})",
       "Kategori akun 'asset' tidak valid. Pilih: aset, kewajiban, ekuitas, pendapatan, atau beban", false},
      {"/api/keuangan/akun/2", R"({"nama_akun":"X","kategori_akun":"aset","posisi_normal":"Debit"})",
       "Posisi normal 'debit' tidak valid. Pilih: debet atau kredit", false},
      {"/api/keuangan/akun/%202", R"({"nama_akun":" Utang Baru ","kategori_akun":" EKUITAS ","posisi_normal":"KREDIT ",)"
       R"("parent_kode":" 1100 ","apakah_kas_bank":true,"keterangan":"  catatan  "})",
       "Akun rekening [2] 'Utang Baru' berhasil diperbarui", true},
      {"/api/keuangan/akun/111010", R"({"nama_akun":"Kas","kategori_akun":"bukan","posisi_normal":"bukan",)"
       R"("parent_kode":"","keterangan":"   "})",
       "Akun rekening [111010] 'Kas' berhasil diperbarui", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = call("PUT", c.path, c.body, "pemilik");
    EXPECT_EQ(r.status, c.ok ? 200 : 400);
    EXPECT_EQ(r.body, envelope(c.pesan, c.ok));
  }
  // Still retired; flags absent are 0.
  EXPECT_EQ(row("2"), "Utang Baru|ekuitas|kredit|1100|0|1|0|catatan|0");
  // The cash flag was 1 and was not sent, so it falls to 0, while the system flag stays 1. A blank
  // note becomes NULL here, unlike the empty text that adding an account keeps.
  EXPECT_EQ(row("111010"), "Kas|aset|debet|NULL|0|0|1|NULL|1");
  // The body is valid, so the 403 comes from the role alone.
  EXPECT_EQ(call("PUT", "/api/keuangan/akun/2", R"({"nama_akun":"X","kategori_akun":"aset","posisi_normal":"debet"})",
                 "apoteker")
                .status,
            403);
}

TEST_F(AkunRoutes, DeleteRetireOrRefuse) {
  // Gives the accounts different reasons to be kept or released. A1 is used by a mapping and by an
  // active payment method, A2 by an active method, A3 by an inactive one. A4 has a journal line,
  // even if both sides are zero. A5 has a zero balance in 2020 but 3 in 2021, and A6 has nothing
  // but a zero balance. A7 has no use of its own but is the parent of account 2.
  db->exec(R"sql(
    INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, apakah_sistem) VALUES
      ('A1', 'Dipetakan', 'aset', 'debet', 0), ('A2', 'Metode', 'aset', 'debet', 0),
      ('A3', 'Metode Nonaktif', 'aset', 'debet', 0), ('A4', 'Berjurnal', 'aset', 'debet', 0),
      ('A5', 'Bersaldo', 'aset', 'debet', 0), ('A6', 'Saldo Nol', 'aset', 'debet', 0), ('A7', 'Bersih', 'aset', 'debet', 0);
    INSERT INTO pemetaan_akun VALUES ('bank_utama', 'A1'), ('kas_laci_kasir', '111010');
    INSERT INTO metode_pembayaran (id_metode, nama_metode, kategori, kode_akun, status_aktif) VALUES
      ('QRIS', 'QRIS', 'non_tunai', 'A1', 1), ('DEBIT', 'Kartu Debit', 'non_tunai', 'A2', 1),
      ('LAMA', 'Lama', 'non_tunai', 'A3', 0);
    INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna)
      VALUES ('JR-1', 'B', CURRENT_DATE(), CURRENT_TIME(), 'K', 'U');
    INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit) VALUES ('JR-1', 'A4', 0, 0);
    INSERT INTO saldo_awal_akun (tahun, kode_akun, saldo_awal) VALUES (2020, 'A5', 0), (2021, 'A5', 3),
      (2026, 'A6', 0);
    UPDATE akun_keuangan SET parent_kode = 'A7' WHERE kode_akun = '2';
  )sql");
  struct Case {
    const char* kode;
    const char* pesan;
    bool ok;
    const char* status_aktif;  // "" when deleted
  };
  // Account 111010 is also mapped, yet the system message wins. A1 reports the mapping before the
  // payment method. A current use refuses the deletion, whereas past bookings turn it into a
  // retirement that counts as success. A4 appears twice to show that deleting a retired account
  // again gives the same answer.
  const Case cases[] = {
      {"%20nope%20", "Akun rekening 'nope' tidak ditemukan", false, ""},
      {"111010",
       "Akun standar sistem [111010] 'Kas Laci Kasir' dilindungi dan tidak boleh dihapus demi integritas proses "
       "otomatis apotek.",
       false, "1"},
      {"A1",
       "Akun [A1] 'Dipetakan' tidak dapat dihapus karena sedang digunakan pada Pemetaan transaksi 'bank_utama'. "
       "Silakan ubah pengaturannya terlebih dahulu.",
       false, "1"},
      {"A2",
       "Akun [A2] 'Metode' tidak dapat dihapus karena sedang digunakan pada Metode pembayaran 'Kartu Debit'. Silakan "
       "ubah pengaturannya terlebih dahulu.",
       false, "1"},
      {"A3", "Akun [A3] 'Metode Nonaktif' berhasil dihapus permanen dari sistem.", true, ""},
      {"A4", "Akun [A4] 'Berjurnal' memiliki riwayat pembukuan masa lalu, sehingga berhasil dinonaktifkan (arsip aman).",
       true, "0"},
      {"A4", "Akun [A4] 'Berjurnal' memiliki riwayat pembukuan masa lalu, sehingga berhasil dinonaktifkan (arsip aman).",
       true, "0"},
      {"%20A5", "Akun [A5] 'Bersaldo' memiliki riwayat pembukuan masa lalu, sehingga berhasil dinonaktifkan (arsip aman).",
       true, "0"},
      {"A6", "Akun [A6] 'Saldo Nol' berhasil dihapus permanen dari sistem.", true, ""},
      {"A7", "Akun [A7] 'Bersih' berhasil dihapus permanen dari sistem.", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kode);
    auto r = call("DELETE", std::string("/api/keuangan/akun/") + c.kode, std::nullopt, "pemilik");
    EXPECT_EQ(r.status, c.ok ? 200 : 400);
    EXPECT_EQ(r.body, envelope(c.pesan, c.ok));
    // Turns the path text back into a code for the query: %20A5 loses the percent sign, then the
    // leading 20, and becomes A5. The unknown code ends up as nope20, which matches no account
    // either. This works as long as no code in the table starts with 20 itself.
    std::string kode = c.kode;
    std::erase(kode, '%');
    if (kode.starts_with("20")) kode = kode.substr(2);
    // For a deleted account the query finds no row and the helper returns an empty text, which is
    // why those cases expect "".
    EXPECT_EQ(db->query_value("SELECT status_aktif FROM akun_keuangan WHERE kode_akun = '" + kode + "'"),
              c.status_aktif);
  }
  // The child of a deleted account is left as it was.
  EXPECT_EQ(db->query_value("SELECT parent_kode FROM akun_keuangan WHERE kode_akun = '2'"), "A7");
  // A7 is already gone at this point, but the role is checked before the account is looked up.
  EXPECT_EQ(call("DELETE", "/api/keuangan/akun/A7", std::nullopt, "kasir").body, gate("kasir"));
  // Without a login the answer is 401, again before the missing account could matter.
  EXPECT_EQ(call("DELETE", "/api/keuangan/akun/A7").status, 401);
}

// A code from the path or the body that the database matches in another letter case or
// with trailing blanks: the account is written, compared and checked under its stored
// code; the answers quote the code as sent.
TEST_F(AkunRoutes, KeysAsStored) {
  // The codes are stored in capitals, while most requests below use small letters or add a blank
  // at the end.
  db->exec(R"sql(
    INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal) VALUES
      ('KAS-A', 'Kas A', 'aset', 'debet'), ('INDUK-B', 'Induk B', 'aset', 'debet'), ('PETA-C', 'Peta C', 'aset', 'debet'),
      ('HAPUS-E', 'Hapus E', 'aset', 'debet');
    INSERT INTO pemetaan_akun VALUES ('bank_utama', 'PETA-C');
  )sql");
  struct Case {
    const char* method;
    const char* path;
    // A null pointer stands for a request without a body.
    const char* body;
    const char* pesan;
    bool ok;
  };
  // The first case sends the parent as "induk-b " and the third as "Induk-B"; both must be stored
  // as INDUK-B. Edit answers repeat the code from the path, [kas-a], but delete answers show the
  // stored one, [PETA-C]. If the mapping were asked for peta-c, it would find no use and the
  // account would be deleted.
  const Case cases[] = {
      {"POST", "/api/keuangan/akun",
       R"({"kode_akun":"ANAK-D","nama_akun":"Anak","kategori_akun":"aset","posisi_normal":"debet","parent_kode":"induk-b "})",
       "Akun keuangan baru berhasil ditambahkan", true},
      {"POST", "/api/keuangan/akun", R"({"kode_akun":"kas-a","nama_akun":"Lagi","kategori_akun":"aset","posisi_normal":"debet"})",
       "Kode akun 'kas-a' sudah digunakan", false},
      {"PUT", "/api/keuangan/akun/kas-a", R"({"nama_akun":"Kas A","kategori_akun":"aset","posisi_normal":"debet","parent_kode":"Induk-B"})",
       "Akun rekening [kas-a] 'Kas A' berhasil diperbarui", true},
      // The account itself under another spelling is no parent of its own.
      {"PUT", "/api/keuangan/akun/KAS-A", R"({"nama_akun":"Kas A","kategori_akun":"aset","posisi_normal":"debet","parent_kode":"kas-a"})",
       "Akun tidak boleh memilih dirinya sendiri sebagai akun induk (parent)", false},
      {"PUT", "/api/keuangan/akun/kas-a", R"({"nama_akun":"Kas A","kategori_akun":"aset","posisi_normal":"debet","parent_kode":"KAS-A "})",
       "Akun tidak boleh memilih dirinya sendiri sebagai akun induk (parent)", false},
      // The mapping compares codes byte for byte: it is asked with the stored code.
      {"DELETE", "/api/keuangan/akun/peta-c", nullptr,
       "Akun [PETA-C] 'Peta C' tidak dapat dihapus karena sedang digunakan pada Pemetaan transaksi 'bank_utama'. "
       "Silakan ubah pengaturannya terlebih dahulu.",
       false},
      {"DELETE", "/api/keuangan/akun/hapus-e%20", nullptr, "Akun [HAPUS-E] 'Hapus E' berhasil dihapus permanen dari sistem.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // Needed because building a std::string from a null pointer is undefined behaviour.
    auto r = c.body ? call(c.method, c.path, std::string(c.body), "pemilik")
                    : call(c.method, c.path, std::nullopt, "pemilik");
    EXPECT_EQ(r.status, c.ok ? 200 : 400);
    EXPECT_EQ(r.body, envelope(c.pesan, c.ok));
  }
  // KAS-A still has INDUK-B as its parent after the two refused edits. HAPUS-E is asked for as
  // well and missing from the result, which confirms its deletion.
  EXPECT_EQ(db->query_value("SELECT GROUP_CONCAT(CONCAT(kode_akun, '>', IFNULL(parent_kode, '-')) ORDER BY kode_akun "
                            "SEPARATOR ' ') FROM akun_keuangan WHERE kode_akun IN ('ANAK-D', 'KAS-A', 'PETA-C', 'HAPUS-E')"),
            "ANAK-D>INDUK-B KAS-A>INDUK-B PETA-C>-");
}

}  // namespace
