// db/schema.sql and db/defaults.sql as the one upgrade path: loaded again over a filled
// database they change no row and no column; loaded over a database of an earlier
// version (quantities with two decimals) they widen its columns and keep its values.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/test_db.hpp"

namespace zv = zenvaro;
using zv::testing::TestDatabase;

namespace {

std::string baca(const std::string& file) {
  std::ifstream in(std::string(ZV_SOURCE_DIR) + "/db/" + file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void muat_ulang(TestDatabase& db) {
  db.exec(baca("schema.sql"));
  db.exec(baca("defaults.sql"));
}

// Every table's rows as text, in a fixed order, and every column's definition.
std::map<std::string, std::string> isi(TestDatabase& db) {
  db.exec("SET SESSION group_concat_max_len = 1073741824");
  std::map<std::string, std::string> out;
  const std::string tabel = db.query_value(
      "SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM information_schema.TABLES "
      "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE'");
  std::stringstream daftar(tabel);
  for (std::string t; std::getline(daftar, t, ',');) {
    const std::string kolom = db.query_value(
        "SELECT GROUP_CONCAT(CONCAT('IFNULL(`', COLUMN_NAME, '`, ''<NULL>'')') ORDER BY ORDINAL_POSITION) "
        "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" + t + "'");
    out[t] = db.query_value("SELECT IFNULL(GROUP_CONCAT(r ORDER BY r SEPARATOR '\\n'), '') FROM (SELECT CONCAT_WS('|', " +
                            kolom + ") AS r FROM `" + t + "`) x");
  }
  out["(kolom)"] = db.query_value(
      "SELECT GROUP_CONCAT(CONCAT_WS(' ', TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
      "IFNULL(COLUMN_DEFAULT, '-')) ORDER BY TABLE_NAME, ORDINAL_POSITION SEPARATOR '\\n') "
      "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()");
  return out;
}

// Rows in most tables, some of them changed from what the defaults seed.
void isi_toko(TestDatabase& db) {
  db.exec(R"sql(
    INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_minimal, stok_sekarang) VALUES
      ('OB1', 'Satu', 'Tablet', 2.5, 10.25), ('OB2', 'Dua', 'Botol', 0, 0.5);
    INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar)
      VALUES (1, 'OB1', 'B1', '2027-01-31', 10.25, 1000), (2, 'OB2', 'B2', '2027-02-28', 0.5, 250.5);
    INSERT INTO kartu_stok (id_obat, id_batch, tanggal_waktu, jenis_mutasi, nomor_referensi, masuk, keluar,
      saldo_akhir, keterangan, id_pengguna) VALUES
      ('OB1', 1, '2026-01-02 03:04:05', 'penerimaan', 'TRM-1', 10.25, 0, 10.25, 'k', 'U1');
    INSERT INTO stok_opname (nomor_opname, tanggal_waktu, id_pengguna, total_selisih_nominal) VALUES
      ('SOP-1', '2026-01-03 00:00:00', 'U1', -125.25);
    INSERT INTO detail_stok_opname (nomor_opname, id_obat, id_batch, stok_sistem, stok_fisik, selisih,
      harga_beli_satuan_dasar, selisih_nominal) VALUES ('SOP-1', 'OB2', 2, 1, 0.5, -0.5, 250.5, -125.25);
    INSERT INTO satuan_obat (id_obat, nama_satuan, faktor_kali, harga_beli) VALUES ('OB1', 'Tablet', 1, 1000);
    INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) VALUES
      ('JR-1', 'SOP-1', '2026-01-03', '00:00:00', 'x', 'U1');
    INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit) VALUES ('JR-1', '520010', 125.25, 0),
      ('JR-1', '114010', 0, 125.25);
    UPDATE master_satuan SET nama_satuan = 'Tab' WHERE nama_satuan = 'Tablet';
    UPDATE master_satuan SET status_aktif = 0 WHERE nama_satuan = 'Kapsul';
    UPDATE kategori_obat SET nama_kategori = 'Generik' WHERE nama_kategori = 'Umum';
    UPDATE golongan_obat SET nama_golongan = 'Bebas' WHERE nama_golongan = 'Obat Bebas';
    UPDATE akun_keuangan SET nama_akun = 'Persediaan' WHERE kode_akun = '114010';
    UPDATE hak_akses SET bisa_akses = 1 WHERE peran = 'kasir' AND kode_modul = 'inventori';
    UPDATE profil_apotek SET nama_apotek = 'Toko Kami', kelipatan_pembulatan = 500;
    UPDATE metode_pembayaran SET biaya_mdr_persen = 1.5 WHERE id_metode = 'qris_bca';
  )sql");
}

TEST(SkemaUlang, LoadedAgainOverAFilledDatabaseChangesNothing) {
  TestDatabase db;
  isi_toko(db);
  const auto sebelum = isi(db);
  muat_ulang(db);
  muat_ulang(db);
  const auto sesudah = isi(db);
  ASSERT_EQ(sebelum.size(), sesudah.size());
  for (const auto& [tabel, baris] : sebelum) EXPECT_EQ(sesudah.at(tabel), baris) << tabel;
  // A vocabulary name renamed is not seeded again.
  EXPECT_EQ(db.query_value("SELECT COUNT(*) FROM master_satuan WHERE nama_satuan = 'Tablet'"), "0");
  EXPECT_EQ(db.query_value("SELECT COUNT(*) FROM kategori_obat WHERE nama_kategori = 'Umum'"), "0");
}

TEST(SkemaUlang, WidensQuantitiesOfAnEarlierVersion) {
  TestDatabase db;
  // The quantity columns as an earlier version created them.
  db.exec(R"sql(
    ALTER TABLE obat MODIFY stok_minimal DECIMAL(15,2) NOT NULL DEFAULT 0,
                     MODIFY stok_sekarang DECIMAL(15,2) NOT NULL DEFAULT 0;
    ALTER TABLE batch_obat MODIFY sisa_stok DECIMAL(15,2) NOT NULL DEFAULT 0;
    ALTER TABLE kartu_stok MODIFY masuk DECIMAL(15,2) NOT NULL DEFAULT 0, MODIFY keluar DECIMAL(15,2) NOT NULL DEFAULT 0,
                           MODIFY saldo_akhir DECIMAL(15,2) NOT NULL DEFAULT 0;
    ALTER TABLE detail_stok_opname MODIFY stok_sistem DECIMAL(15,2) NOT NULL DEFAULT 0,
                                   MODIFY stok_fisik DECIMAL(15,2) NOT NULL DEFAULT 0,
                                   MODIFY selisih DECIMAL(15,2) NOT NULL DEFAULT 0;
    DELETE FROM akun_keuangan WHERE kode_akun IN ('420020', '520010');
  )sql");
  isi_toko(db);
  db.exec("UPDATE obat SET stok_sekarang = 99999999999.99 WHERE id_obat = 'OB2'");
  // The quantities as numbers, whatever their scale.
  const std::string nilai =
      "SELECT CONCAT_WS(' ', (SELECT GROUP_CONCAT(CONCAT_WS('/', CAST(stok_minimal AS DOUBLE), "
      "CAST(stok_sekarang AS DOUBLE)) ORDER BY id_obat) FROM obat), "
      "(SELECT GROUP_CONCAT(CAST(sisa_stok AS DOUBLE) ORDER BY id_batch) FROM batch_obat), "
      "(SELECT GROUP_CONCAT(CONCAT_WS('/', CAST(masuk AS DOUBLE), CAST(keluar AS DOUBLE), "
      "CAST(saldo_akhir AS DOUBLE))) FROM kartu_stok), "
      "(SELECT GROUP_CONCAT(CONCAT_WS('/', CAST(stok_sistem AS DOUBLE), CAST(stok_fisik AS DOUBLE), "
      "CAST(selisih AS DOUBLE))) FROM detail_stok_opname))";
  const std::string lama = db.query_value(nilai);
  EXPECT_EQ(lama, "2.5/10.25,0/99999999999.99 10.25,0.5 10.25/0/10.25 1/0.5/-0.5");

  muat_ulang(db);
  EXPECT_EQ(db.query_value(nilai), lama);
  EXPECT_EQ(db.query_value("SELECT GROUP_CONCAT(DISTINCT COLUMN_TYPE) FROM information_schema.COLUMNS "
                           "WHERE TABLE_SCHEMA = DATABASE() AND CONCAT(TABLE_NAME, '.', COLUMN_NAME) IN ("
                           "'obat.stok_minimal', 'obat.stok_sekarang', 'batch_obat.sisa_stok', 'kartu_stok.masuk', "
                           "'kartu_stok.keluar', 'kartu_stok.saldo_akhir', 'detail_stok_opname.stok_sistem', "
                           "'detail_stok_opname.stok_fisik', 'detail_stok_opname.selisih', "
                           "'detail_penjualan.jumlah_satuan_dasar', 'detail_retur_penjualan.jumlah_satuan_dasar')"),
            "decimal(18,4)");
  // The accounts that the stock-taking posts to join the older chart.
  EXPECT_EQ(db.query_value("SELECT GROUP_CONCAT(CONCAT(kode_akun, ':', kategori_akun) ORDER BY kode_akun) "
                           "FROM akun_keuangan WHERE kode_akun IN ('420020', '520010')"),
            "420020:pendapatan,520010:beban");

  const auto sekali = isi(db);
  muat_ulang(db);
  const auto dua_kali = isi(db);
  for (const auto& [tabel, baris] : sekali) EXPECT_EQ(dua_kali.at(tabel), baris) << tabel;
}

}  // namespace
