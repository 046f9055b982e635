// Database backup and restore through the routes, on the real server and database: the
// file format, round trips of every kind of value, the safety snapshot, names that
// never leave `backups`, the uploads, and backups and restores ordered by their lock.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <ctime>
#include <latch>
#include <set>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/transaksi.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "service/backup_service.hpp"
#include "support_app/app_fixture.hpp"
#include "support_app/route_test.hpp"
#include "util/text.hpp"

namespace zv = zenvaro;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using zenvaro::testing::HeaderList;
using zenvaro::testing::HttpResponse;

namespace {

// The server writes `backups` under the working folder: a fresh one for this program.
class FolderKerja : public ::testing::Environment {
 public:
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable array. The
  // tests and the service use the relative path "backups", so the working folder has to change
  // before the first test runs.
  void SetUp() override {
    char pola[] = "/tmp/zv-backup-test.XXXXXX";
    ASSERT_NE(::mkdtemp(pola), nullptr);
    dir_ = pola;
    fs::current_path(dir_);
  }
  // Leaves the folder before deleting it. The error_code overloads keep a cleanup problem from
  // throwing out of the teardown.
  void TearDown() override {
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};
// Registered during static initialisation; googletest owns the object. Without it the tests would
// create and delete "backups" in whatever folder the program was started from.
[[maybe_unused]] const auto* const kFolder = ::testing::AddGlobalTestEnvironment(new FolderKerja);

// Reads the whole file as bytes, so line ends and sizes stay exact. A file that cannot be opened
// gives an empty string and no failure of its own.
std::string baca(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Creates or replaces the file. The parent folder must exist, and a failed write is not reported.
void tulis(const fs::path& p, const std::string& isi) {
  std::ofstream out(p, std::ios::binary);
  out << isi;
}
// Doubles each backtick for use inside a quoted identifier: a`b becomes a``b. The caller adds the
// outer backticks.
std::string kutip(const std::string& nama) {
  std::string out;
  for (char c : nama) {
    if (c == '`') out += '`';
    out += c;
  }
  return out;
}
// Counts matches that do not overlap: "aa" is found twice in "aaaa". The pattern must not be
// empty, since the search would then stay at the same position and not end.
std::size_t hitung(const std::string& s, const std::string& pola) {
  std::size_t n = 0;
  for (auto at = s.find(pola); at != std::string::npos; at = s.find(pola, at + pola.size())) ++n;
  return n;
}

// One part of an upload form. Name and content go into the body unescaped, so neither may contain
// the boundary line.
struct Bagian {
  std::string name;  // empty: no name parameter
  std::string isi;
};
// Each part opens with "--" and the boundary, and the closing line has "--" at both ends. No parts
// gives just the closing line. The default boundary must agree with the one in the default content
// type of unggah().
std::string multipart(const std::vector<Bagian>& parts, const std::string& batas = "zvBatas") {
  std::string body;
  for (const auto& p : parts) {
    body += "--" + batas + "\r\n";
    body += p.name.empty() ? "Content-Disposition: form-data\r\n"
                           : "Content-Disposition: form-data; name=\"" + p.name + "\"; filename=\"catatan.txt\"\r\n";
    body += "Content-Type: text/plain\r\n\r\n" + p.isi + "\r\n";
  }
  return body + "--" + batas + "--\r\n";
}

class BackupRoutes : public zv::testing::RouteTest {
 protected:
  // googletest builds a new fixture for each test, so this gives each one an empty start. The wait
  // limit is reset because it outlives a test and one test lowers it to 300 ms.
  BackupRoutes() {
    std::error_code ec;
    fs::remove_all("backups", ec);
    zv::service::atur_batas_tunggu_kunci(60s);
  }

  // Without a role no login header is sent. A different content type can be given to see how the
  // route treats a body that does not match it.
  HttpResponse unggah(const std::string& body, std::optional<std::string> role = "pemilik",
                      const std::string& content_type = "multipart/form-data; boundary=zvBatas") {
    HeaderList h{{"content-type", content_type}};
    if (role)
      for (auto& x : zv::testing::bearer(*role, user_of(*role))) h.push_back(x);
    return zv::testing::http_request(port(), "POST", "/api/pengaturan/database/restore-upload", body, h);
  }
  HttpResponse backup() { return call("POST", "/api/pengaturan/database/backup", std::nullopt, "pemilik"); }
  // Building the body through json escapes the name, so a backslash in it reaches the server as a
  // backslash.
  HttpResponse restore(const std::string& filename) {
    return call("POST", "/api/pengaturan/database/restore", json{{"filename", filename}}.dump(), "pemilik");
  }
  // Makes a manual backup and returns its file name, relative to "backups". A bad status is
  // recorded, but the body is still parsed.
  std::string backup_ok() {
    auto r = backup();
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body)["data"].value("filename", std::string());
  }

  // Every base table: its CHECKSUM TABLE and its rows as sorted HEX texts.
  using Keadaan = std::map<std::string, std::pair<std::string, std::vector<std::string>>>;
  // Takes a picture of the database that can be compared with ==. A failed table listing returns
  // an empty map, so a caller should check that there is something in it before comparing.
  Keadaan keadaan() {
    const auto& pool = db->pool();
    Keadaan out;
    // Views are left out; only base tables have rows and a checksum of their own.
    auto tabel = pool.fetch_all(
        "SELECT TABLE_NAME AS t FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_TYPE = 'BASE TABLE'");
    EXPECT_TRUE(tabel) << tabel.error().message;
    if (!tabel) return out;
    for (const auto& row : *tabel) {
      const std::string t = row.get<std::string>("t").value_or("");
      const std::string q = "`" + kutip(t) + "`";
      auto kolom = pool.fetch_all("SELECT COLUMN_NAME AS c FROM information_schema.COLUMNS "
                                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION",
                                  {t});
      EXPECT_TRUE(kolom);
      std::string ekspr;
      for (const auto& k : *kolom) {
        std::string c = k.get<std::string>("c").value_or("");
        // CONCAT turns the value into text first, because HEX on a number would convert it to an
        // integer and lose the fraction. CONCAT_WS skips NULL, so NULL becomes 'N', which no hex
        // text contains. The row (1, 'x') gives "31,78" and (NULL, NULL) gives "N,N".
        ekspr += (ekspr.empty() ? "" : ", ") + fmt::format("IFNULL(HEX(CONCAT(`{}`)), 'N')", kutip(c));
      }
      auto rows = pool.fetch_all(fmt::format("SELECT CONCAT_WS(',', {}) AS r FROM {}", ekspr, q));
      EXPECT_TRUE(rows) << rows.error().message;
      std::vector<std::string> isi;
      for (const auto& r : *rows) isi.push_back(r.get<std::string>("r").value_or("?"));
      // The query has no ORDER BY, so the rows are sorted here to keep their order out of the
      // comparison.
      std::sort(isi.begin(), isi.end());
      auto sum = pool.fetch_one("CHECKSUM TABLE " + q);
      EXPECT_TRUE(sum) << sum.error().message;
      std::string checksum = "?";
      // The column is tried as unsigned and then as signed. If neither can be read, "?" stays in
      // place.
      if (sum) {
        if (auto v = sum->get<std::uint64_t>("Checksum")) checksum = std::to_string(*v);
        else if (auto w = sum->get<std::int64_t>("Checksum")) checksum = std::to_string(*w);
      }
      out[t] = {checksum, std::move(isi)};
    }
    return out;
  }

  // Fills the database with values that are hard to write as SQL text: type limits, quotes,
  // backslashes, comment signs and semicolons inside strings, binary bytes, and names with
  // backticks or blanks. NO_AUTO_VALUE_ON_ZERO keeps id 0 as 0 instead of drawing the next number.
  // semua_tipe ends with four rows, ids 0, 5, 6 and 7, and dua_ratus holds 250 rows despite its
  // name.
  void isi_fixture() {
    db->exec(R"SQL(
      CREATE TABLE semua_tipe (
        id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
        i TINYINT NULL, si SMALLINT NULL, mi MEDIUMINT NULL, bi BIGINT NULL, ub BIGINT UNSIGNED NULL,
        de DECIMAL(18,4) NULL, fl FLOAT NULL, dbl DOUBLE NULL,
        vc VARCHAR(200) NULL, tx TEXT NULL, ch CHAR(5) NULL, lt VARCHAR(20) CHARACTER SET latin1 NULL,
        bn BINARY(4) NULL, vb VARBINARY(20) NULL, bl BLOB NULL,
        dt DATETIME(6) NULL, d DATE NULL, tm TIME(3) NULL, ts TIMESTAMP(3) NULL DEFAULT NULL,
        en ENUM('a', 'b''c') NULL, st SET('x', 'y') NULL, js JSON NULL, bt BIT(8) NULL, yr YEAR NULL,
        pt POINT NULL
      ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
      SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_AUTO_VALUE_ON_ZERO');
      INSERT INTO semua_tipe (id) VALUES (0);
      INSERT INTO semua_tipe (id) VALUES (5);
      INSERT INTO semua_tipe VALUES (NULL, -128, -32768, 8388607, -9223372036854775808, 18446744073709551615,
        -12345678901234.5678, 0.1, 0.30000000000000004, 'a''b\\c;--/* "q" `t`\r\n😀 #x', 'x;y -- z',
        'ab', 'Grüße', 0x00275C1A, '', 0x00275C1A, '2025-03-07 09:15:02.123456', '2024-02-29', '-838:59:59.000',
        '2025-01-01 00:00:00.125', 'b''c', 'x,y', '{"k": [1, "\\u00e9"]}', b'10000001', 2025, POINT(1.5, -2));
      INSERT INTO semua_tipe (vc, vb, bl, tx) VALUES ('', 0x00, '', '');
      CREATE TABLE dua_ratus (n INT NOT NULL PRIMARY KEY, label VARCHAR(20) NOT NULL);
      INSERT INTO dua_ratus SELECT seq, CONCAT('baris ', seq) FROM seq_1_to_250;
      CREATE TABLE kosong (n INT NULL);
      CREATE TABLE `a``b` (`c``d` INT NULL, `e f` VARCHAR(5) NULL);
      INSERT INTO `a``b` VALUES (1, 'x'), (NULL, NULL);
      INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran)
        VALUES ('USR-KASIR', 'Kasir', 'kasir', 'x', 'kasir');
      INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, saldo_awal_laci, status)
        VALUES ('USR-KASIR', 'KASIR-01', '2025-03-07 08:00:00', 100000, 'buka'),
               ('USR-KASIR', 'KASIR-02', '2025-03-06 08:00:00', 50000, 'tutup');
    )SQL");
  }
};

}  // namespace

namespace {

TEST_F(BackupRoutes, BackupFileFormat) {
  isi_fixture();
  auto r = backup();
  ASSERT_EQ(r.status, 200) << r.body;
  const json j = json::parse(r.body);
  EXPECT_EQ(j["pesan"], "Backup database berhasil dibuat dan disimpan");
  EXPECT_EQ(j["success"], true);
  const std::string nama = j["data"]["filename"];
  // 39 is 20 characters of prefix, 15 of date and time such as 20250301_140509, and 4 for ".sql".
  // The folder starts empty, so no number is needed to tell the name from another.
  EXPECT_TRUE(nama.starts_with("backup_rodevarivede_") && nama.ends_with(".sql") && nama.size() == 39) << nama;
  EXPECT_EQ(j["data"]["is_safety_snapshot"], false);
  const std::string isi = baca(fs::path("backups") / nama);
  EXPECT_EQ(j["data"]["size_bytes"], isi.size());
  // Position 1 is directly after the opening brace, so data is the first key of the answer and
  // created_at the first key inside it.
  EXPECT_EQ(r.body.find("\"data\":{\"created_at\""), 1u) << "keys in byte order";

  const std::string R = "-- =============================================================\n";
  const std::string S = "-- -------------------------------------------------------------\n";
  // The time in the header changes with each run, so the text before it and the text from its zone
  // onwards are checked separately.
  EXPECT_TRUE(isi.starts_with(R + "-- Varenko Deveva Lumora - MySQL Database Backup\n-- Waktu Backup : ")) << isi.substr(0, 200);
  EXPECT_NE(isi.find("+07:00\n-- Tipe         : Manual Backup\n" + R + "\n/*!40101 SET @OLD_CHARACTER_SET_CLIENT"),
            std::string::npos);
  EXPECT_NE(isi.find("/*!40111 SET @OLD_SQL_NOTES=@@SQL_NOTES, SQL_NOTES=0 */;\n\n" + S + "-- DDL: STRUKTUR TABEL\n" + S +
                     "\n--\n-- Struktur tabel untuk `"),
            std::string::npos);
  // The backtick is doubled in the comment line as well as in the statements. DROP comes before
  // CREATE so that the file can be run over an existing database.
  EXPECT_NE(isi.find(";\n\n--\n-- Struktur tabel untuk `a``b`\n--\nDROP TABLE IF EXISTS `a``b`;\nCREATE TABLE `a``b` (\n"
                     "  `c``d` int(11) DEFAULT NULL,\n"),
            std::string::npos);
  EXPECT_NE(isi.find(";\n\n" + S + "-- DML: DATA BARIS\n" + S + "\n--\n-- Dumping data untuk tabel `"), std::string::npos);
  // Rows are joined by a comma and a line break, and the last one closes with a semicolon and an
  // empty line. The counts below rely on these separators.
  EXPECT_NE(isi.find(";\n\n--\n-- Dumping data untuk tabel `a``b`\n--\nINSERT INTO `a``b` VALUES\n(1, 'x'),\n(NULL, NULL);\n\n"),
            std::string::npos);
  // A table without rows gets this comment in place of an INSERT, which would not be valid with no
  // values.
  EXPECT_NE(isi.find("-- Tabel `kosong` tidak memiliki data baris\n\n"), std::string::npos);
  // 250 rows: groups of 100, 100 and 50.
  EXPECT_EQ(hitung(isi, "INSERT INTO `dua_ratus` VALUES\n"), 3u);
  // Cuts out the data of one table. Groups follow each other with ";" and one line break, so the
  // first ";" with an empty line after it ends the last group.
  const auto awal = isi.find("INSERT INTO `dua_ratus` VALUES\n");
  const auto akhir = isi.find(";\n\n", awal);
  const std::string data = isi.substr(awal, akhir - awal);
  // A group of n rows has n - 1 separators, so 100, 100 and 50 rows give 99, 99 and 49.
  EXPECT_EQ(hitung(data, ",\n"), 99u + 99u + 49u);
  EXPECT_EQ(hitung(data, ";\nINSERT INTO `dua_ratus` VALUES\n"), 2u);
  // Values as the server writes them; an empty binary as X''.
  EXPECT_NE(isi.find("'a\\'b\\\\c;--/* \"q\" `t`\r\n😀 #x'"), std::string::npos);
  // These are bn, vb and bl side by side. The empty one needs another form because 0x without
  // digits is not a literal.
  EXPECT_NE(isi.find("0x00275C1A, X'', 0x00275C1A"), std::string::npos);
  EXPECT_NE(isi.find("b'10000001'"), std::string::npos);
  EXPECT_NE(isi.find("'2025-03-07 09:15:02.123456', '2024-02-29', '-838:59:59.000'"), std::string::npos);
  // Row 0 must stand in the file with its real id. The round-trip test then shows that a restore
  // gives back 0 and not the next automatic number.
  EXPECT_NE(isi.find("(0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL"), std::string::npos);
  // A restore refuses a file that is not UTF-8, so the binary and latin1 columns must not put
  // foreign bytes into it.
  EXPECT_TRUE(zv::text::is_valid_utf8(isi));
  // The ending gives the session back the settings that the top of the file stored in @OLD_
  // variables.
  EXPECT_TRUE(isi.ends_with(S + "-- SELESAI & RESTORE ENVIRONMENT\n" + S +
                            "\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
                            "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\n"
                            "/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */;\n"
                            "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\n"
                            "/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;\n"
                            "/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;\n"
                            "/*!40111 SET SQL_NOTES=@OLD_SQL_NOTES */;\n"));
  // Only the finished file is left in the folder.
  std::vector<std::string> ada;
  for (const auto& e : fs::directory_iterator("backups")) ada.push_back(e.path().filename().string());
  EXPECT_EQ(ada, std::vector<std::string>{nama});
}

TEST_F(BackupRoutes, RoundTripThroughBothRestoreRoutes) {
  isi_fixture();
  const Keadaan awal = keadaan();
  // Guards the comparisons below: two empty snapshots from failed listings would be equal and
  // prove nothing.
  ASSERT_GT(awal.size(), 30u);
  const std::string nama = backup_ok();
  const std::string isi = baca(fs::path("backups") / nama);

  // Damages the data in several ways: changed, deleted and added rows, a dropped table, an emptied
  // table and another open session. Both restore routes start from this state.
  auto ubah = [&] {
    db->exec("UPDATE semua_tipe SET vc = 'berubah', bl = NULL; DELETE FROM dua_ratus WHERE n > 10; DROP TABLE kosong; "
             "INSERT INTO `a``b` VALUES (3, 'baru'); UPDATE sesi_kasir SET status = 'tutup'; "
             "INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, status) VALUES ('USR-KASIR', 'KASIR-01', NOW(), 'buka'); "
             "DELETE FROM akun_keuangan");
    // Shows that the damage is visible in the snapshot, so the equality after the restore means
    // something.
    EXPECT_NE(keadaan(), awal);
  };

  ubah();
  auto r = restore(nama);
  ASSERT_EQ(r.status, 200) << r.body;
  const json j = json::parse(r.body);
  EXPECT_EQ(j["pesan"], "Database berhasil dipulihkan dari arsip '" + nama + "'");
  EXPECT_EQ(j["data"]["success"], true);
  // The service's own backup holds no LOCK or UNLOCK statements to pass over, so both counts
  // agree. With an uploaded script that has them they differ.
  EXPECT_EQ(j["data"]["executed_statements"], j["data"]["total_statements"]);
  EXPECT_EQ(j["data"]["pesan"], fmt::format("Berhasil memulihkan database. Dieksekusi {} pernyataan SQL.",
                                            j["data"]["executed_statements"].get<int>()));
  EXPECT_TRUE(j["data"]["safety_backup_filename"].get<std::string>().starts_with("safety_backup_rodevarivede_"));
  EXPECT_EQ(keadaan(), awal);
  // The generated column was recomputed, so the open session still holds its terminal.
  EXPECT_EQ(db->query_value("SELECT terminal_buka FROM sesi_kasir WHERE status = 'buka'"), "KASIR-01");

  ubah();
  // The same bytes go through the upload route, this time under the part name "backup".
  auto u = unggah(multipart({{"backup", isi}}));
  ASSERT_EQ(u.status, 200) << u.body;
  EXPECT_EQ(json::parse(u.body)["pesan"], "Database berhasil dipulihkan dari file yang diunggah");
  EXPECT_EQ(keadaan(), awal);

  // A backup of the restored database is the same file but for its header.
  const std::string lagi = baca(fs::path("backups") / backup_ok());
  auto tanpa_kepala = [](const std::string& s) { return s.substr(s.find("/*!40101")); };
  EXPECT_EQ(tanpa_kepala(lagi), tanpa_kepala(isi));
}

TEST_F(BackupRoutes, FailedRestoreStopsAndTheSafetySnapshotUndoesIt) {
  isi_fixture();
  const Keadaan awal = keadaan();
  // The two lock statements are passed over. If the first were carried out, the server would
  // refuse the UPDATE, because a session holding table locks may use only the locked tables. The
  // last DELETE shows whether the restore went on after the fault.
  auto r = unggah(multipart({{"file",
                              "DELETE FROM dua_ratus;\nLOCK TABLES dua_ratus WRITE;\nUPDATE semua_tipe SET vc = 'x';\n"
                              "lock tables a READ;\nINSERT INTO tidak_ada VALUES ('panjang sekali, lebih dari enam puluh karakter: ü')"
                              ";\nDELETE FROM semua_tipe;"}}));
  ASSERT_EQ(r.status, 500) << r.body;
  // The INSERT is fifth in the text but third by number, since the two lock statements are not
  // counted. The message quotes its first 60 characters and ends in the middle of a word.
  EXPECT_EQ(r.body, envelope("Gagal memulihkan database: Gagal mengeksekusi pernyataan SQL ke-3 "
                             "(INSERT INTO tidak_ada VALUES ('panjang sekali, lebih dari en): Table '" +
                             db->name() + ".tidak_ada' doesn't exist"));
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM dua_ratus"), "0");  // earlier statements stay
  // All four rows are still there and changed: the UPDATE stayed and the DELETE after the failed
  // statement did not run.
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM semua_tipe WHERE vc = 'x'"), "4");

  auto daftar = call("GET", "/api/pengaturan/database/backups", std::nullopt, "pemilik");
  ASSERT_EQ(daftar.status, 200) << daftar.body;
  const json d = json::parse(daftar.body)["data"];
  // The folder was empty before, so the one file listed is the snapshot taken ahead of the failed
  // restore.
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0]["is_safety_snapshot"], true);
  // Restoring that snapshot undoes the statements that had already run, since the failed restore
  // does not roll them back by itself.
  auto pulih = restore(d[0]["filename"]);
  ASSERT_EQ(pulih.status, 200) << pulih.body;
  EXPECT_EQ(keadaan(), awal);
}

TEST_F(BackupRoutes, DocumentNumbersContinueFromTheRestoredCounters) {
  const auto& pool = db->pool();
  // Draws a number and stores a document that carries it in one transaction, so both are kept or
  // neither is. Returns the last four characters, the running number without its prefix.
  auto tarik = [&](zv::repository::JenisDokumen jenis, const char* awalan) {
    auto r = zv::db::dalam_transaksi(pool, [&](zv::db::Transaction& tx) -> zv::db::Result<std::string> {
      ZV_TRY(auto nomor, zv::repository::buat_nomor_dokumen(tx, jenis, zv::repository::awalan_harian(awalan)));
      // Each kind has its own table and required columns. The last branch takes whatever is
      // neither a journal nor a sales note, which in this test is the sales return.
      const char* sql = jenis == zv::repository::JenisDokumen::Jurnal
                            ? "INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) "
                              "VALUES (?, 'B', CURDATE(), CURTIME(), 'k', 'USR-1')"
                        : jenis == zv::repository::JenisDokumen::NotaPenjualan
                            ? "INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_jenis_harga, jenis_penjualan, "
                              "metode_pembayaran, tipe_ppn, id_pengguna) VALUES (?, NOW(), 'UMUM', 'bebas', 'tunai', "
                              "'non_ppn', 'USR-1')"
                            : "INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, nomor_nota, "
                              "metode_pengembalian, id_pengguna) VALUES (?, NOW(), 'N', 'tunai', 'USR-1')";
      ZV_TRY_VOID(zv::db::discard(tx->execute(sql, {nomor})));
      return nomor;
    });
    EXPECT_TRUE(r) << r.error().message;
    const std::string n = r ? *r : "";
    return n.substr(n.size() - 4);
  };
  using J = zv::repository::JenisDokumen;
  const std::vector<std::pair<J, const char*>> jenis = {{J::NotaPenjualan, "NOT-"}, {J::ReturPenjualan, "RJ-"},
                                                       {J::Jurnal, "JR-"}};
  for (auto [j, a] : jenis) EXPECT_EQ(tarik(j, a), "0001");
  const std::string nama = backup_ok();
  // Numbers 0002 and 0003 are drawn after the backup, so the restore must forget them.
  for (auto [j, a] : jenis) {
    EXPECT_EQ(tarik(j, a), "0002");
    EXPECT_EQ(tarik(j, a), "0003");
  }
  ASSERT_EQ(restore(nama).status, 200);
  // The counters went back to their state at the backup, with 0001 used. Continuing with 0004
  // would mean they had not been restored with the documents.
  for (auto [j, a] : jenis) EXPECT_EQ(tarik(j, a), "0002");
}

TEST_F(BackupRoutes, NamesNeverLeaveTheFolder) {
  // A folder whose name passes the name rules, for the cases that fail only when the entry is
  // opened or deleted.
  fs::create_directories("backups/dir.sql");
  tulis("backups/b.sql", "SELECT 1;");
  // Lies next to "backups", where "../rahasia.sql" would lead. It must survive the delete requests
  // below.
  tulis("rahasia.sql", "DROP TABLE pengguna;");
  tulis("backups/ff.sql", "\xFF" "SELECT 1;");
  // Holds just blanks and a comment, so it can be read but has no statement to run.
  tulis("backups/kosong.sql", " \n-- nothing\n");
  struct Case {
    std::string param;  // as sent, percent-encoded
    std::string decoded;
  };
  // The separators are percent-encoded so that they reach the handler inside the file name instead
  // of splitting the path. The name rules must therefore apply after decoding.
  const std::vector<Case> nakal = {
      {"a%2Fb.sql", "a/b.sql"},           {"..%2Frahasia.sql", "../rahasia.sql"},
      {"..%5Crahasia.sql", "..\\rahasia.sql"}, {"%2E%2E", ".."},
      {"%2Fetc%2Fpasswd.sql", "/etc/passwd.sql"}, {"b.sql%2F", "b.sql/"},
  };
  for (const auto& c : nakal) {
    SCOPED_TRACE(c.param);
    // The same reason comes back with a different status from each route: 404 for a download, 500
    // for a delete and 400 for a restore.
    auto dl = call("GET", "/api/pengaturan/database/download/" + c.param, std::nullopt, "pemilik");
    EXPECT_EQ(dl.status, 404);
    EXPECT_EQ(dl.body, envelope("File tidak ditemukan: Nama file tidak valid"));
    auto del = call("DELETE", "/api/pengaturan/database/backup/" + c.param, std::nullopt, "pemilik");
    EXPECT_EQ(del.status, 500);
    EXPECT_EQ(del.body, envelope("Gagal menghapus file backup '" + c.decoded + "': Nama file tidak valid"));
    auto rs = restore(c.decoded);
    EXPECT_EQ(rs.status, 400);
    EXPECT_EQ(rs.body, envelope("Gagal membaca file backup '" + c.decoded + "': Nama file tidak valid"));
  }
  // The refused deletes touched neither the file in the folder nor the one beside it.
  EXPECT_TRUE(fs::exists("backups/b.sql"));
  EXPECT_TRUE(fs::exists("rahasia.sql"));
  EXPECT_FALSE(fs::exists("backups/safety_backup_rodevarivede_x.sql"));

  auto dl = call("GET", "/api/pengaturan/database/download/b.sql", std::nullopt, "pemilik");
  ASSERT_EQ(dl.status, 200);
  EXPECT_EQ(dl.body, "SELECT 1;");
  EXPECT_EQ(dl.header("content-type"), "application/sql; charset=utf-8");
  EXPECT_EQ(dl.header("content-disposition"), "attachment; filename=\"b.sql\"");

  struct Jawab {
    std::string method, path;
    int status;
    std::string pesan;
  };
  // The reasons differ: a missing file, a folder, an extension in the wrong case and a blank in
  // the name. "Is a directory" is the system's own error text, not a message of the service.
  const std::vector<Jawab> lain = {
      {"GET", "/api/pengaturan/database/download/tidak_ada.sql", 404, "File tidak ditemukan: File backup tidak ditemukan"},
      {"GET", "/api/pengaturan/database/download/dir.sql", 404, "File tidak ditemukan: Is a directory"},
      {"GET", "/api/pengaturan/database/download/x.SQL", 404, "File tidak ditemukan: File harus berekstensi .sql"},
      {"GET", "/api/pengaturan/database/download/my%20backup.sql", 404,
       "File tidak ditemukan: Nama file mengandung karakter terlarang"},
      {"DELETE", "/api/pengaturan/database/backup/dir.sql", 500, "Gagal menghapus file backup 'dir.sql': Is a directory"},
  };
  for (const auto& c : lain) {
    auto r = call(c.method, c.path, std::nullopt, "pemilik");
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, envelope(c.pesan)) << c.path;
  }
  // Deleting a file that is not there counts as done, so repeating a delete does not fail.
  auto del = call("DELETE", "/api/pengaturan/database/backup/tidak_ada.sql", std::nullopt, "pemilik");
  EXPECT_EQ(del.status, 200);
  EXPECT_EQ(del.body, envelope("File backup 'tidak_ada.sql' berhasil dihapus", true));
  del = call("DELETE", "/api/pengaturan/database/backup/b.sql", std::nullopt, "pemilik");
  EXPECT_EQ(del.status, 200);
  EXPECT_FALSE(fs::exists("backups/b.sql"));

  // The stored-file restore's own faults.
  const std::vector<std::pair<std::string, std::pair<int, std::string>>> restores = {
      {"catatan.txt", {400, "Gagal membaca file backup 'catatan.txt': File harus berekstensi .sql"}},
      {"tidak_ada.sql", {400, "Gagal membaca file backup 'tidak_ada.sql': File backup tidak ditemukan"}},
      {"ff.sql", {400, "File bukan format teks SQL UTF-8 valid: invalid utf-8 sequence of 1 bytes from index 0"}},
      {"kosong.sql", {500, "Gagal memulihkan database: File SQL kosong atau tidak memiliki pernyataan yang valid"}},
  };
  // Names and contents that cannot be read as a text file give 400. A readable file with no
  // statement in it gives 500, because that is found by the restore itself.
  for (const auto& [f, hasil] : restores) {
    auto r = restore(f);
    EXPECT_EQ(r.status, hasil.first) << f;
    EXPECT_EQ(r.body, envelope(hasil.second)) << f;
  }
}

TEST_F(BackupRoutes, Listing) {
  // No backup has been made yet, so the folder does not exist. The list is then empty and the
  // request must not create the folder.
  auto r = call("GET", "/api/pengaturan/database/backups", std::nullopt, "pemilik");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"data":[],"success":true})");
  EXPECT_FALSE(fs::exists("backups"));

  // A plain file takes the folder's place, which is reported as an error and not as an empty list.
  tulis("backups", "not a folder");
  r = call("GET", "/api/pengaturan/database/backups", std::nullopt, "pemilik");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, envelope("Gagal memuat daftar backup: Not a directory"));
  // Makes room for the folder created next, which could not be made over the file.
  fs::remove("backups");

  fs::create_directories("backups/old.sql");
  // Five entries should be listed in the end. A name needs a lower-case ".sql" as its real
  // extension: "..sql" has one, while ".sql" alone is a name without extension. The folder old.sql
  // and the leftover temporary file stay out.
  for (const char* f : {"x.SQL", "x.sql.bak", ".sql", "noext", "..sql", "a.b.sql", "Safety_backup_x.sql",
                        "safety_backup_y.sql", "target.txt", ".backup_z.sql.AbCdEf.tmp"})
    tulis(fs::path("backups") / f, f);
  // The target is relative to the folder of the link. The link to a file is listed under its own
  // name, while the one that leads nowhere is left out.
  fs::create_symlink("target.txt", "backups/link.sql");
  fs::create_symlink("nowhere", "backups/dangling.sql");
  // Sets access and modification time alike, to the nanosecond. The checks on created_at below
  // depend on the modification time.
  auto waktu = [](const char* f, std::time_t detik, long nano) {
    timespec t[2] = {{detik, nano}, {detik, nano}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (std::string("backups/") + f).c_str(), t, 0), 0) << f;
  };
  const std::time_t t0 = 1740812709;  // 2025-03-01T14:05:09+07:00
  waktu("a.b.sql", t0, 0);
  waktu("..sql", t0, 0);
  waktu("Safety_backup_x.sql", t0, 500'000'000);
  waktu("safety_backup_y.sql", t0 + 60, 123'456'000);
  waktu("target.txt", t0 - 60, 123'456'789);  // the link shows its target's time and size

  r = call("GET", "/api/pengaturan/database/backups", std::nullopt, "pemilik");
  ASSERT_EQ(r.status, 200) << r.body;
  const json d = json::parse(r.body)["data"];
  std::vector<std::string> nama;
  for (const auto& e : d) nama.push_back(e["filename"]);
  ASSERT_EQ(d.size(), 5u) << r.body;
  // The newest entry comes first: t0 + 60 s, then t0 + 0.5 s, then the two at t0, then the link at
  // t0 - 60 s.
  EXPECT_EQ(d[0]["filename"], "safety_backup_y.sql");
  // The fraction is written with no, three, six or nine digits as needed: 123456000 ns gives
  // .123456, 500000000 ns gives .500, and a whole second has none.
  EXPECT_EQ(d[0]["created_at"], "2025-03-01T14:06:09.123456+07:00");
  EXPECT_EQ(d[0]["is_safety_snapshot"], true);
  EXPECT_EQ(d[1]["filename"], "Safety_backup_x.sql");
  EXPECT_EQ(d[1]["created_at"], "2025-03-01T14:05:09.500+07:00");
  // The prefix is case-sensitive, so the capital S makes this an ordinary backup.
  EXPECT_EQ(d[1]["is_safety_snapshot"], false);
  // Equal texts keep the directory's order.
  std::set<std::string> sama = {d[2]["filename"], d[3]["filename"]};
  EXPECT_EQ(sama, (std::set<std::string>{"a.b.sql", "..sql"}));
  EXPECT_EQ(d[2]["created_at"], "2025-03-01T14:05:09+07:00");
  EXPECT_EQ(d[4]["filename"], "link.sql");
  EXPECT_EQ(d[4]["created_at"], "2025-03-01T14:04:09.123456789+07:00");
  // Each file was filled with its own name, and "target.txt" has 10 characters.
  EXPECT_EQ(d[4]["size_bytes"], 10);
}

TEST_F(BackupRoutes, GuardsRunAfterTheInputsAndNothingIsReadBefore) {
  const std::vector<std::pair<std::string, std::string>> rute = {
      {"GET", "/api/pengaturan/database/backups"},
      {"POST", "/api/pengaturan/database/backup"},
      {"GET", "/api/pengaturan/database/download/b.sql"},
      {"DELETE", "/api/pengaturan/database/backup/b.sql"},
  };
  // Each route is tried without a login and then with a role it does not admit. b.sql does not
  // exist here, so an answer about a missing file would mean the handler ran before the guard.
  for (const auto& [m, p] : rute) {
    auto r = call(m, p);
    EXPECT_EQ(r.status, 401) << p;
    EXPECT_EQ(r.body, envelope("Sesi login tidak ditemukan. Silakan login terlebih dahulu.")) << p;
    r = call(m, p, std::nullopt, "apoteker");
    EXPECT_EQ(r.status, 403) << p;
    EXPECT_EQ(r.body, gate("apoteker")) << p;
  }
  // %FF does not decode to UTF-8. No login is sent, so the 400 shows that the path is read before
  // the session is checked.
  auto r = call("GET", "/api/pengaturan/database/download/%FF.sql");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  // A body without filename gives 422 even without a login, while a well-formed body gets as far
  // as the role check.
  r = call("POST", "/api/pengaturan/database/restore", R"({"nama":"x.sql"})");
  EXPECT_EQ(r.status, 422);
  r = call("POST", "/api/pengaturan/database/restore", R"({"filename":"x.sql"})", "kasir");
  EXPECT_EQ(r.status, 403);
  // The multipart body is sent as JSON, so no boundary is found. That is answered before the
  // missing login is noticed, unlike the next request with the right type.
  r = unggah(multipart({{"file", "SELECT 1"}}), std::nullopt, "application/json");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "Invalid `boundary` for `multipart/form-data` request");
  r = unggah(multipart({{"file", "SELECT 1"}}), std::nullopt);
  EXPECT_EQ(r.status, 401);
  r = unggah(multipart({{"file", "SELECT 1"}}), "apoteker");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, gate("apoteker"));
  EXPECT_FALSE(fs::exists("backups"));  // no safety snapshot was written
}

TEST_F(BackupRoutes, UploadPickTheFirstBackupOrFilePart) {
  struct Case {
    std::string body;
    int status;
    std::string pesan;  // of the failure
  };
  const std::string kosong = "File SQL tidak ditemukan dalam request upload atau isi file kosong";
  // The first part named exactly "backup" or "file" decides: an empty one is not made up for by a
  // later one. The 120 blanks put the first byte of an unfinished character at index 120. A
  // missing closing boundary fails while the part is being read, and a body without any boundary
  // fails before a part is found, hence the two messages.
  const std::vector<Case> cases = {
      {multipart({{"backup", ""}, {"file", "CREATE TABLE t_tidak (n INT)"}}), 400, kosong},
      {multipart({{"Backup", "CREATE TABLE t_tidak (n INT)"}}), 400, kosong},
      {multipart({{"FILE", "CREATE TABLE t_tidak (n INT)"}}), 400, kosong},
      {multipart({{"sql", "CREATE TABLE t_tidak (n INT)"}}), 400, kosong},
      {multipart({{"", "CREATE TABLE t_tidak (n INT)"}}), 400, kosong},
      {multipart({{"file", " \r\n\t\r\n"}}), 400, kosong},
      {multipart({}), 400, kosong},
      {multipart({{"file", std::string(120, ' ') + "\xE2"}}), 400,
       "File yang diunggah bukan format SQL UTF-8: incomplete utf-8 byte sequence from index 120"},
      {"--zvBatas\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nSELECT 1", 400,
       "Gagal membaca file upload: Error parsing `multipart/form-data` request"},
      {"garbage", 400, "Gagal membaca data multipart: Error parsing `multipart/form-data` request"},
  };
  for (const auto& c : cases) {
    // The trace shows at most 120 bytes of the body, enough to tell the cases apart.
    SCOPED_TRACE(testing::PrintToString(c.body.substr(0, 120)));
    auto r = unggah(c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, envelope(c.pesan));
  }
  // The uploads were refused before a restore began, so no snapshot was written and no t_tidak
  // table appeared.
  EXPECT_FALSE(fs::exists("backups"));
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                            "AND TABLE_NAME = 't_tidak'"),
            "0");

  // A part named otherwise comes first and is passed over; later "file" parts are not looked at.
  auto r = unggah(multipart({{"catatan", std::string(100000, 'c')},
                             {"file", "\n\nSELECT 1;\nLOCK TABLES x WRITE;\nCREATE TABLE t_ya (n INT);\nunlock tables;\n\n"},
                             {"file", "DROP TABLE pengguna"}}));
  ASSERT_EQ(r.status, 200) << r.body;
  const json j = json::parse(r.body);
  // Four statements are found, but the lock and unlock lines are passed over in either case, so
  // two are carried out.
  EXPECT_EQ(j["data"]["total_statements"], 4);
  EXPECT_EQ(j["data"]["executed_statements"], 2);
  EXPECT_EQ(j["data"]["pesan"], "Berhasil memulihkan database. Dieksekusi 2 pernyataan SQL.");
  // Both tables must exist: t_ya from the part that was used, and pengguna because the DROP in the
  // later part was ignored.
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                            "AND TABLE_NAME IN ('t_ya', 'pengguna')"),
            "2");
}

TEST_F(BackupRoutes, AWritingNeverReplacesAStoredFile) {
  // The names of this second and the next ones are taken already.
  fs::create_directories("backups");
  // The service names files by the second. Taking three seconds' worth of names leaves room for
  // the clock to move on, but the first two backups must pick their names within that time for the
  // "_2" checks to hold.
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> diambil;
  for (int k = 0; k < 3; ++k) {
    std::tm tm{};
    const std::time_t t = now + k;
    // Local time, to match the clock by which the service names its files.
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    for (const char* awalan : {"backup_rodevarivede_", "safety_backup_rodevarivede_"}) {
      diambil.push_back(std::string(awalan) + stamp);
      tulis(fs::path("backups") / (diambil.back() + ".sql"), "lama");
    }
  }
  auto manual = zv::service::buat_backup_database(db->pool(), false);
  ASSERT_TRUE(manual) << manual.error().pesan;
  auto safety = zv::service::buat_backup_database(db->pool(), true);
  ASSERT_TRUE(safety) << safety.error().pesan;
  auto manual2 = zv::service::buat_backup_database(db->pool(), false);
  ASSERT_TRUE(manual2) << manual2.error().pesan;
  // The plain name was taken, so the number 2 was added before the extension.
  EXPECT_TRUE(manual->filename.ends_with("_2.sql")) << manual->filename;
  EXPECT_TRUE(safety->filename.ends_with("_2.sql")) << safety->filename;
  EXPECT_TRUE(safety->is_safety_snapshot);
  // The second manual backup may fall in the same second or a later one, so its suffix is not
  // certain. Only a different name is required.
  EXPECT_NE(manual2->filename, manual->filename);
  // The files that were there first still hold their old text.
  for (const auto& n : diambil) EXPECT_EQ(baca(fs::path("backups") / (n + ".sql")), "lama");
  for (const auto* f : {&*manual, &*safety, &*manual2}) {
    // A numbered name must also pass the name check, or the file could be written but not
    // downloaded or restored.
    EXPECT_TRUE(zv::service::cek_nama_file_backup(f->filename)) << f->filename;
    EXPECT_EQ(fs::file_size(fs::path("backups") / f->filename), f->size_bytes);
  }
  auto daftar = zv::service::daftar_file_backup();
  ASSERT_TRUE(daftar);
  // The flag in the listing follows from the file name alone, numbered names included.
  for (const auto& e : *daftar) EXPECT_EQ(e.is_safety_snapshot, e.filename.starts_with("safety_backup_")) << e.filename;
}

TEST_F(BackupRoutes, ABackupWaitsForARestoreAndReadsWhatItLeft) {
  // The sleep keeps the restore running while the backup is requested. The table is created only
  // after it, so the backup can contain it only by having waited.
  auto restore_jalan = std::async(std::launch::async, [&] {
    return unggah(multipart({{"file", "SELECT SLEEP(1.5); CREATE TABLE sesudah (n INT); INSERT INTO sesudah VALUES (42)"}}));
  });
  // The safety snapshot is written under the restore's hold: once it is there, the
  // restore runs.
  for (int i = 0; i < 500 && !fs::exists("backups"); ++i) std::this_thread::sleep_for(10ms);
  bool ada = false;
  // Then waits up to another 5 seconds for the finished snapshot; a temporary file starts with a
  // dot and does not match the prefix.
  for (int i = 0; i < 500 && !ada; ++i) {
    for (const auto& e : fs::directory_iterator("backups"))
      if (e.path().filename().string().starts_with("safety_backup_")) ada = true;
    if (!ada) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(ada);
  auto b = backup();
  // Polls without waiting: the restore must already have ended by the time the backup answers.
  ASSERT_EQ(restore_jalan.wait_for(0s), std::future_status::ready) << "the backup ran beside the restore";
  EXPECT_EQ(restore_jalan.get().status, 200);
  ASSERT_EQ(b.status, 200) << b.body;
  const std::string isi = baca(fs::path("backups") / json::parse(b.body)["data"]["filename"].get<std::string>());
  EXPECT_NE(isi.find("INSERT INTO `sesudah` VALUES\n(42);\n"), std::string::npos);
}

TEST_F(BackupRoutes, TwoRestoresNeverInterleave) {
  // The automatic id records the order in which both scripts inserted their rows.
  db->exec("CREATE TABLE urutan (id INT AUTO_INCREMENT PRIMARY KEY, siapa CHAR(1) NOT NULL)");
  // Three inserts with pauses of 0.4 and 0.2 seconds between them. Without a lock the other script
  // would have time to insert its rows in the gaps.
  auto skrip = [](char siapa) {
    return fmt::format("INSERT INTO urutan (siapa) VALUES ('{0}'); SELECT SLEEP(0.4); "
                       "INSERT INTO urutan (siapa) VALUES ('{0}'); SELECT SLEEP(0.2); "
                       "INSERT INTO urutan (siapa) VALUES ('{0}')",
                       siapa);
  };
  auto a = std::async(std::launch::async, [&] { return unggah(multipart({{"file", skrip('a')}})); });
  auto b = std::async(std::launch::async, [&] { return unggah(multipart({{"file", skrip('b')}})); });
  EXPECT_EQ(a.get().status, 200);
  EXPECT_EQ(b.get().status, 200);
  const std::string urutan = db->query_value("SELECT GROUP_CONCAT(siapa ORDER BY id SEPARATOR '') FROM urutan");
  // Which upload gets the lock first is open, so both orders are right, but a mixture such as
  // "abab" is not.
  EXPECT_TRUE(urutan == "aaabbb" || urutan == "bbbaaa") << urutan;
}

TEST_F(BackupRoutes, AWaitForTheLockIsBounded) {
  // A short limit keeps the test quick. The fixture sets it back to 60 seconds before the next
  // test.
  zv::service::atur_batas_tunggu_kunci(300ms);
  {
    // Holds the lock until the end of this block, in place of a restore that is still running.
    zv::service::TahanKunciRestore tahan;
    const auto mulai = std::chrono::steady_clock::now();
    auto b = backup();
    EXPECT_EQ(b.status, 500);
    EXPECT_EQ(b.body, envelope("Gagal membuat backup database: proses backup atau restore lain sedang berjalan"));
    auto r = unggah(multipart({{"file", "SELECT 1"}}));
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, envelope("Gagal memulihkan database: proses backup atau restore lain sedang berjalan"));
    // Both requests must have waited the full 300 ms one after the other before giving up, so at
    // least 600 ms have passed.
    EXPECT_GE(std::chrono::steady_clock::now() - mulai, 600ms);
  }
  // The folder may exist, but the refused requests must not have left a file in it.
  EXPECT_FALSE(fs::exists("backups/") && !fs::is_empty("backups"));
  // The holder went out of scope above, so the lock is free again and a backup succeeds at once.
  EXPECT_EQ(backup().status, 200);
}

TEST_F(BackupRoutes, TheRestoreConnectionIsClosedAfterwards) {
  const auto& pool = db->pool();
  // Opens the connections beforehand, so that the count taken next is not changed by new ones
  // during the restore.
  ASSERT_EQ(backup().status, 200);  // every connection the restore needs is open now
  const auto sebelum = pool.stats();
  ASSERT_EQ(sebelum.in_use, 0u);
  // The script changes settings that belong to its session and would stay on the connection if
  // that went back to the pool.
  auto r = unggah(multipart({{"file", "SET SESSION sql_mode = 'ANSI_QUOTES'; SET @x = 1; SELECT 1"}}));
  ASSERT_EQ(r.status, 200) << r.body;
  const auto sesudah = pool.stats();
  // One connection fewer: the one used by the restore was closed instead of being returned.
  EXPECT_EQ(sesudah.open, sebelum.open - 1);
  EXPECT_EQ(sesudah.in_use, 0u);
  // No connection left in the pool carries the script's settings: all of them held at once.
  std::latch alle(static_cast<std::ptrdiff_t>(sesudah.idle));
  std::vector<std::thread> ts;
  for (std::size_t i = 0; i < sesudah.idle; ++i)
    ts.emplace_back([&] {
      auto c = pool.acquire();
      EXPECT_TRUE(c);
      if (c) {
        auto mode = (*c)->fetch_one("SELECT @@SESSION.sql_mode AS m");
        EXPECT_TRUE(mode);
        if (mode) {
          EXPECT_EQ(mode->get<std::string>("m").value_or("").find("ANSI_QUOTES"), std::string::npos);
        }
      }
      // Stands outside the check on the connection. A thread that got none must still arrive, or
      // the others would wait for ever.
      alle.arrive_and_wait();
    });
  // The threads use the latch by reference, so they must end before it goes out of scope.
  for (auto& t : ts) t.join();
}

}  // namespace
