// A document number drawn under the numbering lock and stored meanwhile by a writer
// that did not wait for that lock (a writer on another Galera node): the duplicate is a
// conflict, and the operation runs again with the next number.
#include <gtest/gtest.h>

#include <string>

#include "db/transaksi.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "support/test_db.hpp"
#include "util/try.hpp"

namespace db = zenvaro::db;
namespace repo = zenvaro::repository;
using zenvaro::testing::TestDatabase;

namespace {

constexpr std::string_view kHeader =
    "INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) "
    "VALUES (?, 'B', CURRENT_DATE(), CURRENT_TIME(), 'K', 'U')";

class NomorDokumenBentrok : public ::testing::Test {
 protected:
  NomorDokumenBentrok() : db_(TestDatabase::Options{.load_defaults = false}) {}

  // Stored outside the operation's transaction, on a connection of its own.
  void stored_elsewhere(const std::string& nomor) {
    db_.exec("INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) VALUES ('" +
             nomor + "', 'B', CURRENT_DATE(), CURRENT_TIME(), 'K', 'U')");
  }
  std::string numbers() {
    return db_.query_value("SELECT GROUP_CONCAT(nomor_jurnal ORDER BY nomor_jurnal) FROM jurnal");
  }

  TestDatabase db_;
};

TEST_F(NomorDokumenBentrok, TheDuplicateOfADrawnNumberRunsTheOperationAgain) {
  int attempts = 0;
  auto r = db::dalam_transaksi(db_.pool(), [&](db::Transaction& tx) -> db::Result<std::string> {
    ++attempts;
    ZV_TRY(auto nomor, repo::buat_nomor_dokumen(tx, repo::JenisDokumen::Jurnal, "JR-20300102"));
    if (attempts == 1) stored_elsewhere(nomor);
    ZV_TRY_VOID(db::discard(tx->execute(kHeader, {nomor})));
    return nomor;
  });
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(*r, "JR-20300102-0002");
  EXPECT_EQ(numbers(), "JR-20300102-0001,JR-20300102-0002");
}

TEST_F(NomorDokumenBentrok, ADuplicateOfAnotherKeyIsAnsweredAsItIs) {
  stored_elsewhere("JR-20300101-0001");
  int attempts = 0;
  auto r = db::dalam_transaksi(db_.pool(), [&](db::Transaction& tx) -> db::Result<void> {
    ++attempts;
    ZV_TRY(auto nomor, repo::buat_nomor_dokumen(tx, repo::JenisDokumen::Jurnal, "JR-20300102"));
    ZV_TRY_VOID(db::discard(tx->execute(kHeader, {nomor})));
    // A number this transaction did not draw, and one that merely starts with the drawn one.
    for (std::string other : {std::string("JR-20300101-0001"), nomor + "-1"}) {
      if (other != "JR-20300101-0001") stored_elsewhere(other);
      auto dup = tx->execute(kHeader, {other});
      EXPECT_FALSE(dup);
      if (dup) return {};
      EXPECT_EQ(dup.error().code, 1062u) << dup.error().message;
      EXPECT_FALSE(tx.bentrok());
    }
    return db::discard(tx->execute(kHeader, {std::string("JR-20300101-0001")}));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(r.error().code, 1062u);
  EXPECT_EQ(r.error().message, "Duplicate entry 'JR-20300101-0001' for key 'PRIMARY'");
  EXPECT_EQ(numbers(), "JR-20300101-0001,JR-20300102-0001-1");
}

}  // namespace
