-- Rows a fresh pharmacy starts with. Idempotent: loaded again on a filled database it
-- changes no row; it adds a built-in row that an earlier version did not have (an
-- account, an access right). Each vocabulary is seeded while its table is empty, so a
-- name renamed stays so.

SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci;

INSERT IGNORE INTO profil_apotek
  (id_profil, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia, nama_apoteker_pengelola, nomor_sipa,
   logo_url, pesan_footer_struk, ppn_default_persen, status_pkp, metode_ppn_default, pembulatan_aktif,
   kelipatan_pembulatan, metode_pembulatan, mode_produksi)
VALUES
  (1, 'Deveva Lumora Sehat', '-', '-', NULL, '-', NULL, NULL, 'Terima kasih atas kunjungan Anda', 11.00,
   'pkp', 'include', 1, 100, 'ke_atas', 0);

-- Access rights shown by the front end: one row per role and module.
INSERT INTO hak_akses (peran, kode_modul, nama_modul, bisa_akses, keterangan)
SELECT v.peran, v.kode_modul, v.nama_modul, v.bisa_akses, v.keterangan
FROM (
            SELECT 'pemilik' AS peran, 'dashboard' AS kode_modul, 'Dashboard' AS nama_modul, 1 AS bisa_akses, 'Ringkasan penjualan harian' AS keterangan
  UNION ALL SELECT 'pemilik', 'kasir', 'Kasir (POS)', 1, 'Penjualan, shift dan retur'
  UNION ALL SELECT 'pemilik', 'riwayat_penjualan', 'Riwayat Penjualan', 1, NULL
  UNION ALL SELECT 'pemilik', 'inventori', 'Inventori Obat', 1, 'Data obat, batch dan kartu stok'
  UNION ALL SELECT 'pemilik', 'stok_opname', 'Stok Opname', 1, NULL
  UNION ALL SELECT 'pemilik', 'pengadaan', 'Pengadaan & Hutang', 1, 'Supplier, surat pesanan, penerimaan'
  UNION ALL SELECT 'pemilik', 'keuangan', 'Keuangan & Laporan', 1, 'Jurnal, buku besar, laba rugi, neraca'
  UNION ALL SELECT 'pemilik', 'pengaturan', 'Pengaturan Sistem', 1, 'Profil apotek, pengguna, hak akses, backup'
  UNION ALL SELECT 'apoteker', 'dashboard', 'Dashboard', 1, 'Ringkasan penjualan harian'
  UNION ALL SELECT 'apoteker', 'kasir', 'Kasir (POS)', 1, 'Penjualan, shift dan retur'
  UNION ALL SELECT 'apoteker', 'riwayat_penjualan', 'Riwayat Penjualan', 1, NULL
  UNION ALL SELECT 'apoteker', 'inventori', 'Inventori Obat', 1, 'Data obat, batch dan kartu stok'
  UNION ALL SELECT 'apoteker', 'stok_opname', 'Stok Opname', 1, NULL
  UNION ALL SELECT 'apoteker', 'pengadaan', 'Pengadaan & Hutang', 1, 'Supplier, surat pesanan, penerimaan'
  UNION ALL SELECT 'apoteker', 'keuangan', 'Keuangan & Laporan', 0, 'Jurnal, buku besar, laba rugi, neraca'
  UNION ALL SELECT 'apoteker', 'pengaturan', 'Pengaturan Sistem', 0, 'Profil apotek, pengguna, hak akses, backup'
  UNION ALL SELECT 'gudang', 'dashboard', 'Dashboard', 0, 'Ringkasan penjualan harian'
  UNION ALL SELECT 'gudang', 'kasir', 'Kasir (POS)', 0, 'Penjualan, shift dan retur'
  UNION ALL SELECT 'gudang', 'riwayat_penjualan', 'Riwayat Penjualan', 0, NULL
  UNION ALL SELECT 'gudang', 'inventori', 'Inventori Obat', 1, 'Data obat, batch dan kartu stok'
  UNION ALL SELECT 'gudang', 'stok_opname', 'Stok Opname', 1, NULL
  UNION ALL SELECT 'gudang', 'pengadaan', 'Pengadaan & Hutang', 1, 'Supplier, surat pesanan, penerimaan'
  UNION ALL SELECT 'gudang', 'keuangan', 'Keuangan & Laporan', 0, 'Jurnal, buku besar, laba rugi, neraca'
  UNION ALL SELECT 'gudang', 'pengaturan', 'Pengaturan Sistem', 0, 'Profil apotek, pengguna, hak akses, backup'
  UNION ALL SELECT 'kasir', 'dashboard', 'Dashboard', 0, 'Ringkasan penjualan harian'
  UNION ALL SELECT 'kasir', 'kasir', 'Kasir (POS)', 1, 'Penjualan, shift dan retur'
  UNION ALL SELECT 'kasir', 'riwayat_penjualan', 'Riwayat Penjualan', 1, NULL
  UNION ALL SELECT 'kasir', 'inventori', 'Inventori Obat', 0, 'Data obat, batch dan kartu stok'
  UNION ALL SELECT 'kasir', 'stok_opname', 'Stok Opname', 0, NULL
  UNION ALL SELECT 'kasir', 'pengadaan', 'Pengadaan & Hutang', 0, 'Supplier, surat pesanan, penerimaan'
  UNION ALL SELECT 'kasir', 'keuangan', 'Keuangan & Laporan', 0, 'Jurnal, buku besar, laba rugi, neraca'
  UNION ALL SELECT 'kasir', 'pengaturan', 'Pengaturan Sistem', 0, 'Profil apotek, pengguna, hak akses, backup'
) AS v
WHERE NOT EXISTS (SELECT 1 FROM hak_akses h WHERE h.peran = v.peran AND h.kode_modul = v.kode_modul);

-- Drug classes, in this order: the lowest id is the import's default class.
INSERT INTO golongan_obat (nama_golongan)
SELECT v.nama FROM (
            SELECT 1 AS urut, 'Obat Bebas' AS nama
  UNION ALL SELECT 2, 'Obat Bebas Terbatas'
  UNION ALL SELECT 3, 'Obat Keras'
  UNION ALL SELECT 4, 'Psikotropika'
  UNION ALL SELECT 5, 'Narkotika'
  UNION ALL SELECT 6, 'Obat Herbal'
  UNION ALL SELECT 7, 'Alat Kesehatan'
) AS v
WHERE NOT EXISTS (SELECT 1 FROM golongan_obat)
ORDER BY v.urut;

INSERT INTO kategori_obat (nama_kategori, keterangan)
SELECT 'Umum', NULL FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM kategori_obat);

INSERT INTO master_satuan (nama_satuan, keterangan, status_aktif)
SELECT v.nama, NULL, 1 FROM (
            SELECT 1 AS urut, 'Tablet' AS nama
  UNION ALL SELECT 2, 'Kapsul'
  UNION ALL SELECT 3, 'Kaplet'
  UNION ALL SELECT 4, 'Strip'
  UNION ALL SELECT 5, 'Blister'
  UNION ALL SELECT 6, 'Box'
  UNION ALL SELECT 7, 'Botol'
  UNION ALL SELECT 8, 'Tube'
  UNION ALL SELECT 9, 'Sachet'
  UNION ALL SELECT 10, 'Ampul'
  UNION ALL SELECT 11, 'Vial'
  UNION ALL SELECT 12, 'Pcs'
) AS v
WHERE NOT EXISTS (SELECT 1 FROM master_satuan)
ORDER BY v.urut;

-- The starting chart: the accounts behind the built-in codes of the transaction keys,
-- and those that an operation posts to by a fixed code (the stock-taking's 420020 and
-- 520010; the goods receipt's PPN paid on purchases and supplier payables; the main
-- cash 111020, where a verified cashier's deposit goes by default).
INSERT IGNORE INTO akun_keuangan
  (kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header, apakah_kas_bank, apakah_sistem,
   keterangan, status_aktif)
VALUES
  ('111010', 'Kas Laci Kasir', 'aset', 'debet', NULL, 0, 1, 1, NULL, 1),
  ('111020', 'Kas Besar', 'aset', 'debet', NULL, 0, 1, 1, NULL, 1),
  ('112010', 'Bank Utama', 'aset', 'debet', NULL, 0, 1, 1, NULL, 1),
  ('113010', 'Piutang Usaha', 'aset', 'debet', NULL, 0, 0, 1, NULL, 1),
  ('114010', 'Persediaan Obat', 'aset', 'debet', NULL, 0, 0, 1, NULL, 1),
  ('115010', 'PPN Masukan', 'aset', 'debet', NULL, 0, 0, 1, NULL, 1),
  ('211010', 'Hutang Usaha', 'kewajiban', 'kredit', NULL, 0, 0, 1, NULL, 1),
  ('213010', 'PPN Keluaran', 'kewajiban', 'kredit', NULL, 0, 0, 1, NULL, 1),
  ('410010', 'Pendapatan Penjualan Bebas', 'pendapatan', 'kredit', NULL, 0, 0, 1, NULL, 1),
  ('410020', 'Pendapatan Penjualan Resep', 'pendapatan', 'kredit', NULL, 0, 0, 1, NULL, 1),
  ('410030', 'Pendapatan Jasa Racik', 'pendapatan', 'kredit', NULL, 0, 0, 1, NULL, 1),
  ('410040', 'Diskon Penjualan', 'pendapatan', 'debet', NULL, 0, 0, 1, NULL, 1),
  ('420020', 'Pendapatan Selisih Stok Opname', 'pendapatan', 'kredit', NULL, 0, 0, 1, NULL, 1),
  ('420030', 'Pendapatan Pembulatan', 'pendapatan', 'kredit', NULL, 0, 0, 1, NULL, 1),
  ('420040', 'Selisih Kas Lebih', 'pendapatan', 'kredit', NULL, 0, 0, 1, NULL, 1),
  ('510010', 'Harga Pokok Penjualan Obat', 'beban', 'debet', NULL, 0, 0, 1, NULL, 1),
  ('520010', 'Beban Selisih Stok Opname', 'beban', 'debet', NULL, 0, 0, 1, NULL, 1),
  ('520020', 'Beban Pembulatan', 'beban', 'debet', NULL, 0, 0, 1, NULL, 1),
  ('520030', 'Selisih Kas Kurang', 'beban', 'debet', NULL, 0, 0, 1, NULL, 1);

-- Built-in payment methods.
INSERT IGNORE INTO metode_pembayaran
  (id_metode, nama_metode, kategori, kode_akun, biaya_mdr_persen, apakah_sistem, status_aktif, urutan, keterangan)
VALUES
  ('tunai', 'Tunai', 'tunai', '111010', 0.00, 1, 1, 1, 'Pembayaran tunai di kasir'),
  ('qris_bca', 'QRIS BCA', 'non_tunai', '112010', 0.70, 1, 1, 2, 'Pembayaran QRIS ke rekening bank utama'),
  ('tempo', 'Tempo / Piutang', 'tempo', '113010', 0.00, 1, 1, 3, 'Penjualan kredit ke pelanggan');
