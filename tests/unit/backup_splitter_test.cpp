// The restore's statement splitter and the backup name check, case by case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/backup_service.hpp"
#include "service/pecah_sql.hpp"

namespace service = zenvaro::service;

namespace {

TEST(PecahSql, Cases) {
  using V = std::vector<std::string>;
  struct Case {
    std::string sql;
    V out;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \t\r\n\v\f\u0085\u00A0\u3000 ", {}},
      {";;;", {}},
      {"-- only a comment\n# another\n/* and a block */", {}},
      {"SELECT 1", {"SELECT 1"}},                                   // no ";" at all
      {"SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},             // last one without ";"
      {"  SELECT 1 ;\n\n", {"SELECT 1"}},
      {"SELECT ';'; SELECT \";\"; SELECT `a;b`", {"SELECT ';'", "SELECT \";\"", "SELECT `a;b`"}},
      {"/*!40101 SET NAMES utf8mb4 */;", {"SET NAMES utf8mb4"}},
      {"/*!40101 SET a=1; SET b=2 */;", {"SET a=1; SET b=2"}},      // ";" inside a versioned comment
      {"/*!123456 x */", {"6 x"}},                                  // five digits at most
      {"/*!x*/;", {"x"}},
      {"/*!40101 open to the end", {"open to the end"}},
      {"SELECT 1 /* ; */ + 2; SELECT 3 # ;\n+ 4", {"SELECT 1  + 2", "SELECT 3 + 4"}},
      {"SELECT 1/*/ still a comment */ + 2", {"SELECT 1 + 2"}},
      {"SELECT 1/**/+2", {"SELECT 1+2"}},
      {"SELECT 1 /* never closed ; SELECT 2", {"SELECT 1"}},
      {"SELECT 1--comment\n+2", {"SELECT 1+2"}},                   // "--" without a blank, text joins
      {"SELECT 5 - 3 -\n- 1", {"SELECT 5 - 3 -\n- 1"}},             // single hyphens stay
      {"SELECT 4/2", {"SELECT 4/2"}},
      {"SELECT 'it\\'s; fine'; SELECT 'a''b;c'", {"SELECT 'it\\'s; fine'", "SELECT 'a''b;c'"}},
      {"SELECT \"x\\\"; y\"; SELECT \"q\"\"r;\"", {"SELECT \"x\\\"; y\"", "SELECT \"q\"\"r;\""}},
      {"SELECT 'a' -- c\n; SELECT 'b'#", {"SELECT 'a'", "SELECT 'b'"}},
      {"SELECT `a``b;c`", {"SELECT `a``b;c`"}},                     // a doubled backtick closes and reopens
      {"SELECT 'unclosed; still text", {"SELECT 'unclosed; still text"}},
      {"SELECT '\\", {"SELECT '\\"}},
      {"SELECT a \\; b", {"SELECT a \\", "b"}},                     // no escape outside quotes
      {"\xEF\xBB\xBFSELECT 1;", {"\xEF\xBB\xBFSELECT 1"}},          // a byte-order mark stays
      {"SELECT 'ü\\é'; SELECT '日本'", {"SELECT 'ü\\é'", "SELECT '日本'"}},
      {"INSERT INTO t VALUES ('--', '/*', '#');", {"INSERT INTO t VALUES ('--', '/*', '#')"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sql));
    EXPECT_EQ(service::pecah_pernyataan_sql(c.sql), c.out);
  }
}

TEST(PecahSql, BackupFileShape) {
  const std::string sql =
      "-- =====\n-- Waktu Backup : 2025\n\n/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
      "/*!40101 SET NAMES utf8mb4 */;\n\n--\n-- Struktur tabel untuk `t`\n--\nDROP TABLE IF EXISTS `t`;\n"
      "CREATE TABLE `t` (\n  `a` int(11) DEFAULT NULL COMMENT 'x;y'\n) ENGINE=InnoDB;\n\n"
      "INSERT INTO `t` VALUES\n(1),\n(2);\nINSERT INTO `t` VALUES\n(3);\n\n/*!40111 SET SQL_NOTES=@OLD_SQL_NOTES */;\n";
  const std::vector<std::string> expected = {
      "SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT",
      "SET NAMES utf8mb4",
      "DROP TABLE IF EXISTS `t`",
      "CREATE TABLE `t` (\n  `a` int(11) DEFAULT NULL COMMENT 'x;y'\n) ENGINE=InnoDB",
      "INSERT INTO `t` VALUES\n(1),\n(2)",
      "INSERT INTO `t` VALUES\n(3)",
      "SET SQL_NOTES=@OLD_SQL_NOTES",
  };
  EXPECT_EQ(service::pecah_pernyataan_sql(sql), expected);
}

TEST(PecahSql, LockStatementsPassedOver) {
  struct Case {
    std::string pernyataan;
    bool dilewati;
  };
  const std::vector<Case> cases = {
      {"LOCK TABLES `t` WRITE", true},
      {"unlock tables", true},
      {"  UnLock Tables\n", true},
      {"unlock table\u017f", true},  // long s: its upper case is S
      {"LOCK TABLE `t` READ", false},
      {"LOCK  TABLES t", false},
      {"LOCK\tTABLES t", false},
      {"SELECT 1; LOCK TABLES t", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pernyataan));
    EXPECT_EQ(service::dilewati_saat_restore(c.pernyataan), c.dilewati);
  }
}

TEST(NamaFileBackup, Check) {
  struct Case {
    std::string nama;
    std::string pesan;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"backup_rodevarivede_20250307_091502.sql", ""},
      {"safety_backup_rodevarivede_20250307_091502_2.sql", ""},
      {".sql", ""},
      {"a.b.sql", ""},
      {"über-Ж-中-²-x.sql", ""},
      {"", "Nama file tidak valid"},
      {".", "Nama file tidak valid"},
      {"..", "Nama file tidak valid"},
      {"/", "Nama file tidak valid"},
      {"a/b.sql", "Nama file tidak valid"},
      {"../b.sql", "Nama file tidak valid"},
      {"a\\b.sql", "Nama file tidak valid"},
      {"/etc/x.sql", "Nama file tidak valid"},
      {"b.sql/", "Nama file tidak valid"},
      {"x.SQL", "File harus berekstensi .sql"},
      {"x.Sql", "File harus berekstensi .sql"},
      {"sql", "File harus berekstensi .sql"},
      {"catatan.txt", "File harus berekstensi .sql"},
      {".backup_x.sql.AbC123.tmp", "File harus berekstensi .sql"},
      {"my backup.sql", "Nama file mengandung karakter terlarang"},
      {"a(1).sql", "Nama file mengandung karakter terlarang"},
      {"a+b.sql", "Nama file mengandung karakter terlarang"},
      {"a\nb.sql", "Nama file mengandung karakter terlarang"},
      {std::string("a\0b.sql", 7), "Nama file mengandung karakter terlarang"},
      {"a\xFF.sql", "Nama file mengandung karakter terlarang"},
      {"€.sql", "Nama file mengandung karakter terlarang"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.nama));
    auto r = service::cek_nama_file_backup(c.nama);
    if (c.pesan.empty()) {
      ASSERT_TRUE(r) << r.error().pesan;
      EXPECT_EQ(*r, c.nama);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().pesan, c.pesan);
    }
  }
}

}  // namespace
