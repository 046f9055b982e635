// The open cashier session of a terminal and the payment-method look-up.
#include <gtest/gtest.h>

#include "repository/metode_pembayaran_repository.hpp"
#include "repository/shift_repository.hpp"
#include "support/test_db.hpp"

namespace repo = zenvaro::repository;
using zenvaro::testing::TestDatabase;

// Seeding without the default rows keeps the look-up's answers tied to the sessions inserted here.
TEST(SesiKasir, OpenSessionOfATerminalAndOneOpenPerTerminal) {
  TestDatabase db(TestDatabase::Options{.load_defaults = false});
  db.exec("INSERT INTO sesi_kasir (id_sesi, id_pengguna, id_terminal, waktu_buka, status) VALUES "
          "(1, 'U', 'KASIR-01', NOW(), 'tutup'), (2, 'U', 'KASIR-01', NOW(), 'buka'), "
          "(3, 'U', 'KASIR-02', NOW(), 'tutup')");
  // Folds the two layers of the result into one: a failed query is recorded as a test failure with
  // its message, and a successful one yields the id or an empty optional.
  auto sesi = [&](const char* terminal) {
    auto r = repo::cari_sesi_kasir_aktif(db.pool(), terminal);
    EXPECT_TRUE(r) << r.error().message;
    return r.value_or(std::nullopt);
  };
  // Session 1 belongs to the same terminal but is closed, so only 2 may come back. A terminal with
  // only a closed session and one with no row both give an empty optional, not an error.
  EXPECT_EQ(sesi("KASIR-01"), 2);
  EXPECT_EQ(sesi("KASIR-02"), std::nullopt);
  EXPECT_EQ(sesi("KASIR-09"), std::nullopt);

  // A second open session of a terminal is refused by the database; after a close the
  // terminal opens again.
  EXPECT_THROW(db.exec("INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, status) "
                       "VALUES ('V', 'KASIR-01', NOW(), 'buka')"),
               std::runtime_error);
  // The close has to come before the insert, since an open session 2 would make the database
  // refuse row 7 as it did above.
  db.exec("UPDATE sesi_kasir SET status = 'tutup' WHERE id_sesi = 2");
  db.exec("INSERT INTO sesi_kasir (id_sesi, id_pengguna, id_terminal, waktu_buka, status) "
          "VALUES (7, 'V', 'KASIR-01', NOW(), 'buka')");
  EXPECT_EQ(sesi("KASIR-01"), 7);
}

TEST(MetodePembayaran, LookUpByIdActiveOrNot) {
  TestDatabase db(TestDatabase::Options{.load_defaults = false});
  // Method edc names account 999999, which has no row, so it must still be found, only without an
  // account name.
  db.exec("INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal) VALUES "
          "('112010', 'Bank Utama', 'aset', 'debet');"
          "INSERT INTO metode_pembayaran (id_metode, nama_metode, kategori, kode_akun, biaya_mdr_persen, "
          "apakah_sistem, status_aktif, urutan, keterangan) VALUES "
          "('qris', 'QRIS', 'non_tunai', '112010', 0.70, 1, 0, 2, 'catatan'), "
          "('edc', 'EDC', 'non_tunai', '999999', 1.50, 0, 1, 3, NULL)");
  auto qris = repo::ambil_metode_pembayaran(db.pool(), "qris");
  ASSERT_TRUE(qris && *qris);
  EXPECT_EQ((*qris)->nama_akun, "Bank Utama");
  // Compared as text, which pins both decimals.
  EXPECT_EQ((*qris)->biaya_mdr_persen.text, "0.70");
  EXPECT_EQ((*qris)->status_aktif, 0);
  EXPECT_EQ((*qris)->apakah_sistem, 1);
  EXPECT_EQ((*qris)->urutan, 2);
  EXPECT_EQ((*qris)->keterangan, "catatan");
  auto edc = repo::ambil_metode_pembayaran(db.pool(), "edc");
  ASSERT_TRUE(edc && *edc);
  EXPECT_EQ((*edc)->nama_akun, std::nullopt);
  EXPECT_EQ((*edc)->keterangan, std::nullopt);
  // An unknown id is a successful look-up holding nothing, unlike the failed one at the end.
  auto none = repo::ambil_metode_pembayaran(db.pool(), "tidak-ada");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // The column must accept NULL before the update can store it; a method without a rate then makes
  // the whole look-up fail.
  db.exec("ALTER TABLE metode_pembayaran MODIFY biaya_mdr_persen DECIMAL(5,2) NULL; "
          "UPDATE metode_pembayaran SET biaya_mdr_persen = NULL WHERE id_metode = 'edc'");
  EXPECT_FALSE(repo::ambil_metode_pembayaran(db.pool(), "edc"));
}
