// The test databases that a program keeps between tests: a reset one shows what a
// fresh one shows.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "support/test_db.hpp"

using zenvaro::testing::TestDatabase;

namespace {

// What a test can see of a database: its objects and columns, the counters, every row
// and the admin session.
std::string picture(TestDatabase& db) {
  // CONCAT_WS skips NULL arguments, so IFNULL puts '-' where there is no counter, as for a view. A
  // base table whose counter stands at 1 gives 'name:BASE TABLE:1'. The fixed order makes two
  // pictures comparable as plain text.
  std::string out = db.query_value(
      "SELECT GROUP_CONCAT(CONCAT_WS(':', TABLE_NAME, TABLE_TYPE, IFNULL(AUTO_INCREMENT, '-')) ORDER BY TABLE_NAME) "
      "FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()");
  out += "\ntriggers " + db.query_value("SELECT GROUP_CONCAT(TRIGGER_NAME) FROM information_schema.TRIGGERS "
                                        "WHERE TRIGGER_SCHEMA = DATABASE()");
  out += "\nroutines " + db.query_value("SELECT GROUP_CONCAT(ROUTINE_NAME) FROM information_schema.ROUTINES "
                                        "WHERE ROUTINE_SCHEMA = DATABASE()");
  // The digest keeps the text short: a failed comparison shows that some column differs, not which
  // one.
  out += "\ncolumns " + db.query_value(
                            "SELECT MD5(GROUP_CONCAT(CONCAT_WS(':', TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
                            "IFNULL(COLUMN_DEFAULT, '-')) ORDER BY TABLE_NAME, ORDINAL_POSITION)) "
                            "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()");
  // Views are left out here because their rows come from base tables; a view itself already shows
  // in the first list.
  std::istringstream tables(db.query_value("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM "
                                           "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                                           "TABLE_TYPE = 'BASE TABLE'"));
  for (std::string table; std::getline(tables, table, ',');) {
    // This builds SQL text from the table's own columns: for a and b it is CONCAT_WS('|',
    // QUOTE(`a`),QUOTE(`b`)). QUOTE turns NULL into the bare word NULL, so CONCAT_WS does not drop
    // it and it stays distinct from the string 'NULL'.
    const std::string row = "CONCAT_WS('|', " +
                            db.query_value("SELECT GROUP_CONCAT(CONCAT('QUOTE(`', COLUMN_NAME, '`)') ORDER BY "
                                           "ORDINAL_POSITION) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                           "DATABASE() AND TABLE_NAME = '" + table + "'") +
                            ")";
    // Sorting by the row text itself makes the digest independent of storage order and needs no
    // knowledge of keys. An empty table gives '0 -', since GROUP_CONCAT over no rows is NULL.
    out += "\n" + table + " " +
           db.query_value("SELECT CONCAT(COUNT(*), ' ', IFNULL(MD5(GROUP_CONCAT(" + row + " ORDER BY " + row +
                          " SEPARATOR '\\n')), '-')) FROM `" + table + "`");
  }
  // Only whether a database is selected is recorded, not its name, so that pictures of two
  // different databases can be equal.
  out += "\nsession " + db.query_value(
                            "SELECT CONCAT_WS('|', @@SESSION.sql_mode, @@SESSION.time_zone, @@SESSION.foreign_key_checks, "
                            "@@SESSION.autocommit, @@SESSION.lock_wait_timeout, @@SESSION.character_set_connection, "
                            "@@SESSION.collation_connection, @@in_transaction, DATABASE() IS NOT NULL)");
  return out;
}

// Rows written, seeded rows changed and removed, objects added, and the admin session
// left inside a transaction with its settings changed.
void write_all_over(TestDatabase& db) {
  // The order matters. Demam takes id 1 from a fresh counter, which the row in tambahan then
  // references. CREATE statements commit implicitly, so the transaction is opened after them, and
  // PLG-2 alone is left uncommitted.
  db.exec(
      "INSERT INTO master_indikasi (nama_indikasi, kategori_keluhan) VALUES ('Demam', 'Umum'), ('Batuk', 'Umum');"
      "INSERT INTO golongan_obat (nama_golongan) VALUES ('Baru');"
      "UPDATE golongan_obat SET nama_golongan = 'Diubah' WHERE id_golongan = 1;"
      "DELETE FROM metode_pembayaran WHERE id_metode = 'tempo';"
      "INSERT INTO pelanggan (id_pelanggan, nama_pelanggan) VALUES ('PLG-1', 'Ani');"
      "CREATE TABLE tambahan (id INT PRIMARY KEY, CONSTRAINT fk_tambahan FOREIGN KEY (id) "
      "  REFERENCES master_indikasi (id_indikasi));"
      "INSERT INTO tambahan VALUES (1);"
      "CREATE VIEW lihat AS SELECT id_pelanggan FROM pelanggan;"
      "CREATE TRIGGER nol BEFORE INSERT ON pelanggan FOR EACH ROW SET NEW.sisa_piutang = 0;"
      "CREATE PROCEDURE prosedur() SELECT 1;"
      "SET SESSION sql_mode = '', time_zone = '+07:00', FOREIGN_KEY_CHECKS = 0;"
      "START TRANSACTION;"
      "INSERT INTO pelanggan (id_pelanggan, nama_pelanggan) VALUES ('PLG-2', 'Budi')");
}

TEST(TestDatabaseReset, ABorrowedDatabaseComesBackAsAFreshOne) {
  for (bool defaults : {true, false}) {
    SCOPED_TRACE(defaults ? "with defaults" : "schema only");
    const TestDatabase::Options options{.load_defaults = defaults};
    // Constructed directly instead of borrowed, so the expected picture comes from a database that
    // has not been through a reset.
    TestDatabase fresh(options);
    const std::string expected = picture(fresh);

    auto db = TestDatabase::borrow(options);
    EXPECT_EQ(picture(*db), expected);
    write_all_over(*db);
    // Guards the later comparison: if picture missed these changes, equality after the reset would
    // prove nothing.
    EXPECT_NE(picture(*db), expected);
    // Copied now, because db is moved from on the next line.
    const std::string name = db->name();
    TestDatabase::give_back(std::move(db));

    db = TestDatabase::borrow(options);
    EXPECT_EQ(db->name(), name);  // the same database, not made again
    EXPECT_EQ(picture(*db), expected);
    // Checks the counter by using it: the first insert after the reset must get id 1. It comes
    // after the picture is compared, since it adds a row itself.
    EXPECT_EQ(db->query_value("INSERT INTO master_indikasi (nama_indikasi, kategori_keluhan) VALUES ('Pusing', "
                              "'Umum'); SELECT LAST_INSERT_ID()"),
              "1");
    // A reset with nothing to do leaves it as it is.
    db->exec("DELETE FROM master_indikasi; ALTER TABLE master_indikasi AUTO_INCREMENT = 1");
    // The row and the counter were put back by hand just above, so this return finds the tables
    // already as expected.
    TestDatabase::give_back(std::move(db));
    db = TestDatabase::borrow(options);
    EXPECT_EQ(picture(*db), expected);
    TestDatabase::give_back(std::move(db));
  }
}

TEST(TestDatabaseReset, ATableAlteredOrDroppedMakesTheDatabaseAgain) {
  TestDatabase fresh;
  const std::string expected = picture(fresh);
  // These changes alter the structure of existing tables, which emptying and refilling them would
  // not undo. Foreign key checks are switched off for the drop so that references to kartu_stok
  // cannot block it, and the session is handed back with them off.
  for (const char* change : {"ALTER TABLE pelanggan MODIFY nama_pelanggan VARCHAR(10) NULL",
                             "ALTER TABLE pelanggan ADD CONSTRAINT ck_sisa CHECK (sisa_piutang >= 0)",
                             "ALTER TABLE pelanggan ADD INDEX idx_nama (nama_pelanggan)",
                             "SET FOREIGN_KEY_CHECKS = 0; DROP TABLE kartu_stok"}) {
    SCOPED_TRACE(change);
    auto db = TestDatabase::borrow({});
    db->exec("INSERT INTO pelanggan (id_pelanggan, nama_pelanggan) VALUES ('PLG-1', 'Ani')");
    db->exec(change);
    TestDatabase::give_back(std::move(db));
    db = TestDatabase::borrow({});
    // PLG-1 would show in the row digest of pelanggan, the narrowed nama_pelanggan in the column
    // digest and the dropped kartu_stok in the table list.
    EXPECT_EQ(picture(*db), expected);
    TestDatabase::give_back(std::move(db));
  }
}

}  // namespace
