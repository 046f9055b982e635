-- Tables of the pharmacy server. InnoDB, utf8mb4 with utf8mb4_unicode_ci.
-- The one upgrade path: loaded into an empty database it creates every table, loaded
-- into one made by an earlier version it brings the tables to this form, and loaded
-- again it changes nothing. Every statement may run again on a filled database without
-- changing its data. Quantities in base units carry four decimals.

SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci;

-- Users and access ---------------------------------------------------------

CREATE TABLE IF NOT EXISTS pengguna (
  id_pengguna       VARCHAR(20)  NOT NULL,
  nama_lengkap      VARCHAR(150) NOT NULL,
  nama_pengguna     VARCHAR(100) NOT NULL,
  kata_sandi_hash   VARCHAR(255) NOT NULL,
  peran             VARCHAR(30)  NOT NULL,
  nomor_telepon     VARCHAR(30)  NULL,
  status_aktif      TINYINT(1)   NOT NULL DEFAULT 1,
  PRIMARY KEY (id_pengguna),
  UNIQUE KEY uk_pengguna_nama_pengguna (nama_pengguna)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS riwayat_login (
  id_riwayat_login  BIGINT       NOT NULL AUTO_INCREMENT,
  id_pengguna       VARCHAR(20)  NOT NULL,
  tanggal_login     DATE         NOT NULL,
  jam_login         TIME         NOT NULL,
  alamat_ip         VARCHAR(45)  NOT NULL,
  PRIMARY KEY (id_riwayat_login),
  KEY idx_riwayat_login_pengguna (id_pengguna, tanggal_login)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS hak_akses (
  id_hak_akses      INT          NOT NULL AUTO_INCREMENT,
  peran             VARCHAR(30)  NOT NULL,
  kode_modul        VARCHAR(50)  NOT NULL,
  nama_modul        VARCHAR(100) NOT NULL,
  bisa_akses        TINYINT(1)   NOT NULL DEFAULT 0,
  keterangan        VARCHAR(255) NULL,
  PRIMARY KEY (id_hak_akses),
  KEY idx_hak_akses_peran_modul (peran, kode_modul)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Pharmacy profile: one row, id_profil 1 ---------------------------------------

CREATE TABLE IF NOT EXISTS profil_apotek (
  id_profil                INT           NOT NULL,
  nama_apotek              VARCHAR(150)  NOT NULL,
  alamat_lengkap           TEXT          NOT NULL,
  nomor_telepon            VARCHAR(30)   NOT NULL,
  nomor_sia                VARCHAR(100)  NULL,
  nama_apoteker_pengelola  VARCHAR(150)  NOT NULL,
  nomor_sipa               VARCHAR(100)  NULL,
  logo_url                 VARCHAR(255)  NULL,
  pesan_footer_struk       TEXT          NULL,
  ppn_default_persen       DECIMAL(5,2)  NOT NULL DEFAULT 11.00,
  status_pkp               VARCHAR(10)   NOT NULL DEFAULT 'pkp',
  metode_ppn_default       VARCHAR(10)   NOT NULL DEFAULT 'include',
  pembulatan_aktif         TINYINT(1)    NOT NULL DEFAULT 1,
  kelipatan_pembulatan     INT           NOT NULL DEFAULT 100,
  metode_pembulatan        VARCHAR(20)   NOT NULL DEFAULT 'ke_atas',
  mode_produksi            TINYINT(1)    NOT NULL DEFAULT 0,
  PRIMARY KEY (id_profil)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Drug master --------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS obat (
  id_obat                 VARCHAR(50)    NOT NULL,
  nama_obat               VARCHAR(200)   NOT NULL,
  id_kategori             INT            NULL,
  id_golongan             INT            NULL,
  satuan_dasar            VARCHAR(50)    NOT NULL,
  stok_minimal            DECIMAL(18,4)  NOT NULL DEFAULT 0,
  stok_sekarang           DECIMAL(18,4)  NOT NULL DEFAULT 0,
  margin_jual_persen      DECIMAL(7,2)   NOT NULL DEFAULT 0,
  lokasi_rak              VARCHAR(100)   NULL,
  kandungan_zat_aktif     TEXT           NULL,
  indikasi_singkat        TEXT           NULL,
  aturan_pakai_default    TEXT           NULL,
  kondisi_penyimpanan     VARCHAR(50)    NOT NULL DEFAULT 'suhu_ruang',
  status_aktif            TINYINT(1)     NOT NULL DEFAULT 1,
  id_satuan_beli_default  INT            NULL,
  PRIMARY KEY (id_obat),
  KEY idx_obat_nama (nama_obat),
  KEY idx_obat_kategori (id_kategori),
  KEY idx_obat_golongan (id_golongan),
  KEY idx_obat_satuan_beli_default (id_satuan_beli_default)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Widened where a column of two decimals is left from an earlier version.
SET @zv_ubah = (SELECT IF(COUNT(*) = 0, 'DO 0',
  'ALTER TABLE obat MODIFY stok_minimal DECIMAL(18,4) NOT NULL DEFAULT 0, MODIFY stok_sekarang DECIMAL(18,4) NOT NULL DEFAULT 0')
  FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'obat'
    AND COLUMN_NAME IN ('stok_minimal', 'stok_sekarang') AND NUMERIC_SCALE < 4);
EXECUTE IMMEDIATE @zv_ubah;

-- Procurement ----------------------------------------------------------------------
-- Order and receipt numbers are drawn from these tables (and kunci_nomor_dokumen);
-- their lines stand with the other lines that name a packaging unit, below.

-- Distributors (PBF). None is ever deleted.
CREATE TABLE IF NOT EXISTS supplier (
  id_supplier          VARCHAR(50)   NOT NULL,
  nama_supplier        VARCHAR(150)  NOT NULL,
  nomor_telepon        VARCHAR(50)   NULL,
  alamat               TEXT          NULL,
  nama_sales           VARCHAR(150)  NULL,
  telepon_sales        VARCHAR(50)   NULL,
  hari_jatuh_tempo     INT           NOT NULL DEFAULT 0,
  nomor_rekening_bank  VARCHAR(100)  NULL,
  status_aktif         TINYINT(1)    NOT NULL DEFAULT 1,
  PRIMARY KEY (id_supplier),
  KEY idx_supplier_aktif_nama (status_aktif, nama_supplier)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Purchase orders: "SP-XXX/%Y%m/0001", listed newest first.
CREATE TABLE IF NOT EXISTS surat_pesanan (
  nomor_sp     VARCHAR(50)   NOT NULL,
  tanggal_sp   DATE          NOT NULL,
  id_supplier  VARCHAR(50)   NOT NULL,
  jenis_sp     VARCHAR(100)  NOT NULL,
  id_apoteker  VARCHAR(20)   NOT NULL,
  status       VARCHAR(20)   NOT NULL DEFAULT 'terkirim',
  catatan      TEXT          NULL,
  dibuat_pada  DATETIME(6)   NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  PRIMARY KEY (nomor_sp),
  KEY idx_surat_pesanan_tanggal (tanggal_sp, dibuat_pada),
  KEY idx_surat_pesanan_supplier (id_supplier)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Goods receipts against a supplier's invoice: "TRM-%Y%m%d-0001". Bought on credit
-- (jenis_pembayaran "hutang"), a receipt is a payable until status_pembayaran "lunas".
CREATE TABLE IF NOT EXISTS penerimaan (
  nomor_penerimaan       VARCHAR(50)    NOT NULL,
  nomor_faktur_supplier  VARCHAR(100)   NOT NULL,
  nomor_sp               VARCHAR(50)    NULL,
  id_supplier            VARCHAR(50)    NOT NULL,
  tanggal_faktur         DATE           NOT NULL,
  tanggal_jatuh_tempo    DATE           NOT NULL,
  total_bruto            DECIMAL(18,2)  NOT NULL DEFAULT 0,
  diskon_nominal         DECIMAL(18,2)  NOT NULL DEFAULT 0,
  ppn_persen             DECIMAL(9,4)   NOT NULL DEFAULT 0,
  ppn_nominal            DECIMAL(18,2)  NOT NULL DEFAULT 0,
  total_netto            DECIMAL(18,2)  NOT NULL DEFAULT 0,
  status_pembayaran      VARCHAR(20)    NOT NULL,
  jenis_pembayaran       VARCHAR(50)    NOT NULL,
  kode_akun_kas          VARCHAR(20)    NULL,
  id_pengguna            VARCHAR(20)    NOT NULL,
  catatan                TEXT           NULL,
  dibuat_pada            DATETIME(6)    NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  PRIMARY KEY (nomor_penerimaan),
  KEY idx_penerimaan_sp (nomor_sp),
  KEY idx_penerimaan_dibuat_pada (dibuat_pada),
  KEY idx_penerimaan_supplier (id_supplier)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Instalments paid on a payable: "BYR-HUT-%Y%m%d%H%M%S-XXXXXX".
CREATE TABLE IF NOT EXISTS pembayaran_hutang_supplier (
  id_pembayaran     BIGINT         NOT NULL AUTO_INCREMENT,
  nomor_bayar       VARCHAR(50)    NOT NULL,
  nomor_penerimaan  VARCHAR(50)    NOT NULL,
  tanggal_bayar     DATE           NOT NULL,
  jam_bayar         TIME           NOT NULL,
  nominal_bayar     DECIMAL(18,2)  NOT NULL DEFAULT 0,
  kode_akun_kas     VARCHAR(20)    NOT NULL,
  id_pengguna       VARCHAR(20)    NOT NULL,
  catatan           TEXT           NULL,
  PRIMARY KEY (id_pembayaran),
  UNIQUE KEY uk_pembayaran_hutang_supplier_nomor (nomor_bayar),
  KEY idx_pembayaran_hutang_supplier_penerimaan (nomor_penerimaan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Lines that refer to a drug's packaging unit ------------------------------------
-- A unit that such a line names is retired rather than deleted when a drug's unit
-- list leaves it out (the sale's lines, detail_penjualan, stand under Sales).

-- One line of a goods receipt. Quantities in the unit bought, total_satuan_dasar in
-- base units.
CREATE TABLE IF NOT EXISTS detail_penerimaan (
  id_detail             BIGINT         NOT NULL AUTO_INCREMENT,
  nomor_penerimaan      VARCHAR(50)    NOT NULL,
  id_obat               VARCHAR(50)    NOT NULL,
  id_satuan             INT            NULL,
  jumlah_beli           DECIMAL(18,4)  NOT NULL DEFAULT 0,
  jumlah_bonus          DECIMAL(18,4)  NOT NULL DEFAULT 0,
  faktor_kali           INT            NOT NULL DEFAULT 1,
  total_satuan_dasar    DECIMAL(18,4)  NOT NULL DEFAULT 0,
  harga_beli            DECIMAL(18,2)  NOT NULL DEFAULT 0,
  diskon_persen         DECIMAL(9,4)   NOT NULL DEFAULT 0,
  subtotal              DECIMAL(18,2)  NOT NULL DEFAULT 0,
  nomor_batch           VARCHAR(100)   NOT NULL,
  tanggal_kadaluarsa    DATE           NOT NULL,
  PRIMARY KEY (id_detail),
  KEY idx_detail_penerimaan_satuan (id_satuan),
  KEY idx_detail_penerimaan_nomor (nomor_penerimaan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A database made before the receipt lines had their columns; rows it holds get the
-- implicit defaults ('', 0, 0000-00-00).
ALTER TABLE detail_penerimaan
  ADD COLUMN IF NOT EXISTS nomor_penerimaan    VARCHAR(50)    NOT NULL AFTER id_detail,
  ADD COLUMN IF NOT EXISTS id_obat             VARCHAR(50)    NOT NULL AFTER nomor_penerimaan,
  ADD COLUMN IF NOT EXISTS jumlah_beli         DECIMAL(18,4)  NOT NULL DEFAULT 0 AFTER id_satuan,
  ADD COLUMN IF NOT EXISTS jumlah_bonus        DECIMAL(18,4)  NOT NULL DEFAULT 0 AFTER jumlah_beli,
  ADD COLUMN IF NOT EXISTS faktor_kali         INT            NOT NULL DEFAULT 1 AFTER jumlah_bonus,
  ADD COLUMN IF NOT EXISTS total_satuan_dasar  DECIMAL(18,4)  NOT NULL DEFAULT 0 AFTER faktor_kali,
  ADD COLUMN IF NOT EXISTS harga_beli          DECIMAL(18,2)  NOT NULL DEFAULT 0 AFTER total_satuan_dasar,
  ADD COLUMN IF NOT EXISTS diskon_persen       DECIMAL(9,4)   NOT NULL DEFAULT 0 AFTER harga_beli,
  ADD COLUMN IF NOT EXISTS subtotal            DECIMAL(18,2)  NOT NULL DEFAULT 0 AFTER diskon_persen,
  ADD COLUMN IF NOT EXISTS nomor_batch         VARCHAR(100)   NOT NULL AFTER subtotal,
  ADD COLUMN IF NOT EXISTS tanggal_kadaluarsa  DATE           NOT NULL AFTER nomor_batch,
  ADD KEY IF NOT EXISTS idx_detail_penerimaan_nomor (nomor_penerimaan);

-- One line of a purchase order, in the unit ordered; read in id_detail order.
CREATE TABLE IF NOT EXISTS detail_surat_pesanan (
  id_detail        BIGINT         NOT NULL AUTO_INCREMENT,
  nomor_sp         VARCHAR(50)    NOT NULL,
  id_obat          VARCHAR(50)    NOT NULL,
  id_satuan        INT            NULL,
  jumlah_pesan     DECIMAL(18,4)  NOT NULL DEFAULT 0,
  jumlah_diterima  DECIMAL(18,4)  NOT NULL DEFAULT 0,
  catatan          TEXT           NULL,
  PRIMARY KEY (id_detail),
  KEY idx_detail_surat_pesanan_satuan (id_satuan),
  KEY idx_detail_surat_pesanan_sp (nomor_sp, id_obat)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A database made before the order lines had their columns (rows it holds get '' and 0).
ALTER TABLE detail_surat_pesanan
  ADD COLUMN IF NOT EXISTS nomor_sp         VARCHAR(50)    NOT NULL AFTER id_detail,
  ADD COLUMN IF NOT EXISTS id_obat          VARCHAR(50)    NOT NULL AFTER nomor_sp,
  ADD COLUMN IF NOT EXISTS jumlah_pesan     DECIMAL(18,4)  NOT NULL DEFAULT 0 AFTER id_satuan,
  ADD COLUMN IF NOT EXISTS jumlah_diterima  DECIMAL(18,4)  NOT NULL DEFAULT 0 AFTER jumlah_pesan,
  ADD COLUMN IF NOT EXISTS catatan          TEXT           NULL AFTER jumlah_diterima,
  ADD KEY IF NOT EXISTS idx_detail_surat_pesanan_sp (nomor_sp, id_obat);

-- Sales returns: one header per return against a sale, one line per returned item.
CREATE TABLE IF NOT EXISTS retur_penjualan (
  nomor_retur_jual     VARCHAR(50)    NOT NULL,
  tanggal_waktu        DATETIME       NOT NULL,
  id_sesi              BIGINT         NULL,
  nomor_nota           VARCHAR(50)    NOT NULL,
  id_pelanggan         VARCHAR(50)    NULL,
  total_retur          DECIMAL(18,2)  NOT NULL DEFAULT 0,
  bagian_pembulatan    DECIMAL(18,2)  NULL,
  metode_pengembalian  VARCHAR(30)    NOT NULL,
  id_pengguna          VARCHAR(20)    NOT NULL,
  alasan               TEXT           NULL,
  PRIMARY KEY (nomor_retur_jual),
  KEY idx_retur_penjualan_nota (nomor_nota),
  KEY idx_retur_penjualan_sesi (id_sesi)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
-- The share of the sale's cash rounding that a return's refund carried (the refund is
-- total_retur plus it); NULL on returns stored before it was kept.
ALTER TABLE retur_penjualan ADD COLUMN IF NOT EXISTS bagian_pembulatan DECIMAL(18,2) NULL AFTER total_retur;

CREATE TABLE IF NOT EXISTS detail_retur_penjualan (
  id_detail            BIGINT         NOT NULL AUTO_INCREMENT,
  nomor_retur_jual     VARCHAR(50)    NOT NULL,
  id_obat              VARCHAR(50)    NOT NULL,
  id_satuan            INT            NULL,
  id_batch             INT            NOT NULL,
  jumlah               DECIMAL(18,4)  NOT NULL,
  faktor_kali          INT            NOT NULL,
  jumlah_satuan_dasar  DECIMAL(18,4)  NOT NULL,
  harga_satuan         DECIMAL(18,2)  NOT NULL,
  subtotal             DECIMAL(18,2)  NOT NULL,
  PRIMARY KEY (id_detail),
  KEY idx_detail_retur_penjualan_retur (nomor_retur_jual),
  KEY idx_detail_retur_penjualan_satuan (id_satuan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Lines of returns of goods to a supplier; only counted, never written.
CREATE TABLE IF NOT EXISTS detail_retur_penerimaan (
  id_detail               BIGINT  NOT NULL AUTO_INCREMENT,
  id_satuan               INT     NULL,
  PRIMARY KEY (id_detail),
  KEY idx_detail_retur_penerimaan_satuan (id_satuan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Stock batches: one row per received batch of a drug; quantities in base units.
CREATE TABLE IF NOT EXISTS batch_obat (
  id_batch                  INT            NOT NULL AUTO_INCREMENT,
  id_obat                   VARCHAR(50)    NOT NULL,
  nomor_batch               VARCHAR(100)   NOT NULL,
  tanggal_kadaluarsa        DATE           NOT NULL,
  sisa_stok                 DECIMAL(18,4)  NOT NULL DEFAULT 0,
  harga_beli_satuan_dasar   DECIMAL(15,2)  NULL,
  margin_persen             DECIMAL(7,2)   NULL,
  harga_jual_satuan_dasar   DECIMAL(15,2)  NULL,
  nomor_faktur_penerimaan   VARCHAR(100)   NULL,
  status_aktif              TINYINT(1)     NOT NULL DEFAULT 1,
  status_batch              VARCHAR(20)    NOT NULL DEFAULT 'aktif',
  PRIMARY KEY (id_batch),
  UNIQUE KEY uk_batch_obat_nomor (id_obat, nomor_batch),
  KEY idx_batch_obat_status (id_obat, status_batch, tanggal_kadaluarsa)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

SET @zv_ubah = (SELECT IF(COUNT(*) = 0, 'DO 0',
  'ALTER TABLE batch_obat MODIFY sisa_stok DECIMAL(18,4) NOT NULL DEFAULT 0')
  FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'batch_obat'
    AND COLUMN_NAME = 'sisa_stok' AND NUMERIC_SCALE < 4);
EXECUTE IMMEDIATE @zv_ubah;

-- Packaging units of a drug; a unit without a barcode stores ''.
CREATE TABLE IF NOT EXISTS satuan_obat (
  id_satuan           INT            NOT NULL AUTO_INCREMENT,
  id_obat             VARCHAR(50)    NOT NULL,
  nama_satuan         VARCHAR(50)    NOT NULL,
  faktor_kali         INT            NOT NULL DEFAULT 1,
  harga_beli          DECIMAL(15,2)  NOT NULL DEFAULT 0,
  barcode             VARCHAR(100)   NULL,
  apakah_satuan_beli  TINYINT(1)     NOT NULL DEFAULT 1,
  apakah_satuan_jual  TINYINT(1)     NOT NULL DEFAULT 1,
  PRIMARY KEY (id_satuan),
  KEY idx_satuan_obat_obat (id_obat),
  KEY idx_satuan_obat_barcode (barcode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Sale price of a unit per price tier (UMUM, GROSIR, MITRA, KARYAWAN).
CREATE TABLE IF NOT EXISTS harga_satuan_obat (
  id_satuan               INT            NOT NULL,
  id_jenis_harga          VARCHAR(20)    NOT NULL,
  harga_jual              DECIMAL(15,2)  NOT NULL DEFAULT 0,
  diskon_maksimal_persen  DECIMAL(7,2)   NOT NULL DEFAULT 0,
  PRIMARY KEY (id_satuan, id_jenis_harga)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS obat_indikasi (
  id_obat      VARCHAR(50)  NOT NULL,
  id_indikasi  INT          NOT NULL,
  PRIMARY KEY (id_obat, id_indikasi),
  KEY idx_obat_indikasi_indikasi (id_indikasi)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Vocabularies of the drug master ------------------------------------------------

CREATE TABLE IF NOT EXISTS golongan_obat (
  id_golongan    INT           NOT NULL AUTO_INCREMENT,
  nama_golongan  VARCHAR(100)  NOT NULL,
  PRIMARY KEY (id_golongan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS kategori_obat (
  id_kategori    INT           NOT NULL AUTO_INCREMENT,
  nama_kategori  VARCHAR(100)  NOT NULL,
  keterangan     TEXT          NULL,
  PRIMARY KEY (id_kategori),
  KEY idx_kategori_obat_nama (nama_kategori)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS master_satuan (
  id_master_satuan  INT           NOT NULL AUTO_INCREMENT,
  nama_satuan       VARCHAR(50)   NOT NULL,
  keterangan        TEXT          NULL,
  status_aktif      TINYINT(1)    NOT NULL DEFAULT 1,
  PRIMARY KEY (id_master_satuan),
  KEY idx_master_satuan_aktif (status_aktif, nama_satuan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per name (compared without letter case), so two additions at once store one.
CREATE TABLE IF NOT EXISTS master_indikasi (
  id_indikasi       INT           NOT NULL AUTO_INCREMENT,
  nama_indikasi     VARCHAR(150)  NOT NULL,
  kategori_keluhan  VARCHAR(100)  NOT NULL,
  deskripsi         TEXT          NULL,
  status_aktif      TINYINT(1)    NOT NULL DEFAULT 1,
  PRIMARY KEY (id_indikasi),
  UNIQUE KEY uk_master_indikasi_nama (nama_indikasi)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Bookkeeping --------------------------------------------------------------------

-- One row per document-number prefix: its lock and the last sequence drawn.
CREATE TABLE IF NOT EXISTS kunci_nomor_dokumen (
  nama_tabel       VARCHAR(64)      NOT NULL,
  awalan           VARCHAR(100)     NOT NULL,
  urutan_terakhir  BIGINT UNSIGNED  NOT NULL DEFAULT 0,
  PRIMARY KEY (nama_tabel, awalan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS akun_keuangan (
  kode_akun        VARCHAR(20)   NOT NULL,
  nama_akun        VARCHAR(150)  NOT NULL,
  kategori_akun    VARCHAR(20)   NOT NULL,
  posisi_normal    VARCHAR(10)   NOT NULL,
  parent_kode      VARCHAR(20)   NULL,
  is_header        TINYINT(1)    NOT NULL DEFAULT 0,
  apakah_kas_bank  TINYINT(1)    NOT NULL DEFAULT 0,
  apakah_sistem    TINYINT(1)    NOT NULL DEFAULT 0,
  keterangan       TEXT          NULL,
  status_aktif     TINYINT(1)    NOT NULL DEFAULT 1,
  PRIMARY KEY (kode_akun),
  KEY idx_akun_keuangan_parent (parent_kode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS pemetaan_akun (
  kunci_transaksi  VARCHAR(50)  NOT NULL,
  kode_akun        VARCHAR(20)  NOT NULL,
  PRIMARY KEY (kunci_transaksi),
  KEY idx_pemetaan_akun_kode (kode_akun)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE IF NOT EXISTS jurnal (
  nomor_jurnal  VARCHAR(50)   NOT NULL,
  nomor_bukti   VARCHAR(100)  NOT NULL,
  tanggal       DATE          NOT NULL,
  jam           TIME          NOT NULL,
  keterangan    TEXT          NOT NULL,
  id_pengguna   VARCHAR(20)   NOT NULL,
  dibuat_pada   DATETIME(6)   NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  PRIMARY KEY (nomor_jurnal),
  KEY idx_jurnal_nomor_bukti (nomor_bukti),
  KEY idx_jurnal_tanggal (tanggal, jam),
  KEY idx_jurnal_dibuat_pada (dibuat_pada)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS detail_jurnal (
  id_detail     BIGINT         NOT NULL AUTO_INCREMENT,
  nomor_jurnal  VARCHAR(50)    NOT NULL,
  kode_akun     VARCHAR(20)    NOT NULL,
  debet         DECIMAL(18,2)  NOT NULL DEFAULT 0,
  kredit        DECIMAL(18,2)  NOT NULL DEFAULT 0,
  PRIMARY KEY (id_detail),
  KEY idx_detail_jurnal_nomor (nomor_jurnal),
  KEY idx_detail_jurnal_akun (kode_akun)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS saldo_awal_akun (
  id_saldo_awal  BIGINT         NOT NULL AUTO_INCREMENT,
  tahun          INT            NOT NULL,
  kode_akun      VARCHAR(20)    NOT NULL,
  saldo_awal     DECIMAL(18,2)  NOT NULL DEFAULT 0,
  PRIMARY KEY (id_saldo_awal),
  UNIQUE KEY uk_saldo_awal_tahun_akun (tahun, kode_akun),
  KEY idx_saldo_awal_akun (kode_akun)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS metode_pembayaran (
  id_metode         VARCHAR(50)   NOT NULL,
  nama_metode       VARCHAR(100)  NOT NULL,
  kategori          VARCHAR(20)   NOT NULL,
  kode_akun         VARCHAR(20)   NOT NULL,
  biaya_mdr_persen  DECIMAL(5,2)  NOT NULL DEFAULT 0.00,
  apakah_sistem     TINYINT(1)    NOT NULL DEFAULT 0,
  status_aktif      TINYINT(1)    NOT NULL DEFAULT 1,
  urutan            INT           NOT NULL DEFAULT 0,
  keterangan        TEXT          NULL,
  PRIMARY KEY (id_metode),
  KEY idx_metode_pembayaran_akun (kode_akun)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Payments collected on credit sales: "BYR-PIU-%Y%m%d%H%M%S-XXXXXX".
CREATE TABLE IF NOT EXISTS pembayaran_piutang (
  id_pembayaran  BIGINT         NOT NULL AUTO_INCREMENT,
  nomor_bayar    VARCHAR(50)    NOT NULL,
  nomor_nota     VARCHAR(50)    NOT NULL,
  tanggal_bayar  DATE           NOT NULL,
  jam_bayar      TIME           NOT NULL,
  nominal_bayar  DECIMAL(18,2)  NOT NULL DEFAULT 0,
  kode_akun_kas  VARCHAR(20)    NOT NULL,
  id_pengguna    VARCHAR(20)    NOT NULL,
  catatan        TEXT           NULL,
  PRIMARY KEY (id_pembayaran),
  UNIQUE KEY uk_pembayaran_piutang_nomor (nomor_bayar),
  KEY idx_pembayaran_piutang_nota (nomor_nota)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Money moved between cash and bank accounts: transfers ("MUT-...") and verified
-- cashier deposits ("SETOR-SHIFT-{id_sesi}", one per session). Written, never read.
CREATE TABLE IF NOT EXISTS mutasi_kas_bank (
  nomor_mutasi      VARCHAR(50)    NOT NULL,
  tanggal           DATE           NOT NULL,
  jam               TIME           NOT NULL,
  id_sesi           BIGINT         NULL,
  kode_akun_asal    VARCHAR(20)    NOT NULL,
  kode_akun_tujuan  VARCHAR(20)    NOT NULL,
  nominal           DECIMAL(18,2)  NOT NULL DEFAULT 0,
  keterangan        TEXT           NOT NULL,
  id_pengguna       VARCHAR(20)    NOT NULL,
  PRIMARY KEY (nomor_mutasi),
  KEY idx_mutasi_kas_bank_sesi (id_sesi)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Stock --------------------------------------------------------------------------

-- One row per movement of one batch; id_kartu grows in insertion order. Quantities
-- share the scale of batch_obat.sisa_stok and obat.stok_sekarang.
CREATE TABLE IF NOT EXISTS kartu_stok (
  id_kartu          BIGINT         NOT NULL AUTO_INCREMENT,
  id_obat           VARCHAR(50)    NOT NULL,
  id_batch          INT            NOT NULL,
  tanggal_waktu     DATETIME       NOT NULL,
  jenis_mutasi      VARCHAR(20)    NOT NULL,
  nomor_referensi   VARCHAR(50)    NOT NULL,
  masuk             DECIMAL(18,4)  NOT NULL DEFAULT 0,
  keluar            DECIMAL(18,4)  NOT NULL DEFAULT 0,
  saldo_akhir       DECIMAL(18,4)  NOT NULL DEFAULT 0,
  keterangan        TEXT           NULL,
  id_pengguna       VARCHAR(20)    NOT NULL,
  PRIMARY KEY (id_kartu),
  KEY idx_kartu_stok_obat (id_obat, id_kartu),
  KEY idx_kartu_stok_batch (id_batch)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

SET @zv_ubah = (SELECT IF(COUNT(*) = 0, 'DO 0',
  'ALTER TABLE kartu_stok MODIFY masuk DECIMAL(18,4) NOT NULL DEFAULT 0, MODIFY keluar DECIMAL(18,4) NOT NULL DEFAULT 0, MODIFY saldo_akhir DECIMAL(18,4) NOT NULL DEFAULT 0')
  FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'kartu_stok'
    AND COLUMN_NAME IN ('masuk', 'keluar', 'saldo_akhir') AND NUMERIC_SCALE < 4);
EXECUTE IMMEDIATE @zv_ubah;

CREATE TABLE IF NOT EXISTS stok_opname (
  nomor_opname           VARCHAR(30)    NOT NULL,
  tanggal_waktu          DATETIME       NOT NULL,
  id_pengguna            VARCHAR(20)    NOT NULL,
  total_selisih_nominal  DECIMAL(22,4)  NOT NULL DEFAULT 0,
  keterangan             TEXT           NULL,
  status                 VARCHAR(20)    NOT NULL DEFAULT 'disetujui',
  PRIMARY KEY (nomor_opname)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS detail_stok_opname (
  id_detail_opname         BIGINT         NOT NULL AUTO_INCREMENT,
  nomor_opname             VARCHAR(30)    NOT NULL,
  id_obat                  VARCHAR(50)    NOT NULL,
  id_batch                 INT            NOT NULL,
  stok_sistem              DECIMAL(18,4)  NOT NULL DEFAULT 0,
  stok_fisik               DECIMAL(18,4)  NOT NULL DEFAULT 0,
  selisih                  DECIMAL(18,4)  NOT NULL DEFAULT 0,
  harga_beli_satuan_dasar  DECIMAL(15,2)  NOT NULL DEFAULT 0,
  selisih_nominal          DECIMAL(22,4)  NOT NULL DEFAULT 0,
  catatan                  TEXT           NULL,
  PRIMARY KEY (id_detail_opname),
  KEY idx_detail_stok_opname_nomor (nomor_opname),
  KEY idx_detail_stok_opname_batch (id_batch)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

SET @zv_ubah = (SELECT IF(COUNT(*) = 0, 'DO 0',
  'ALTER TABLE detail_stok_opname MODIFY stok_sistem DECIMAL(18,4) NOT NULL DEFAULT 0, MODIFY stok_fisik DECIMAL(18,4) NOT NULL DEFAULT 0, MODIFY selisih DECIMAL(18,4) NOT NULL DEFAULT 0')
  FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'detail_stok_opname'
    AND COLUMN_NAME IN ('stok_sistem', 'stok_fisik', 'selisih') AND NUMERIC_SCALE < 4);
EXECUTE IMMEDIATE @zv_ubah;

-- Sales --------------------------------------------------------------------------

-- Cashier sessions. One open session per terminal: terminal_buka holds the terminal
-- while the session is open and NULL once it is closed, under a unique key.
CREATE TABLE IF NOT EXISTS sesi_kasir (
  id_sesi                     BIGINT         NOT NULL AUTO_INCREMENT,
  id_pengguna                 VARCHAR(20)    NOT NULL,
  id_terminal                 VARCHAR(50)    NOT NULL,
  waktu_buka                  DATETIME       NOT NULL,
  saldo_awal_laci             DECIMAL(18,2)  NOT NULL DEFAULT 0,
  saldo_akhir_seharusnya      DECIMAL(18,2)  NOT NULL DEFAULT 0,
  catatan_operan              TEXT           NULL,
  status                      VARCHAR(10)    NOT NULL DEFAULT 'buka',
  waktu_tutup                 DATETIME       NULL,
  total_penjualan_tunai       DECIMAL(18,2)  NULL,
  total_penjualan_non_tunai   DECIMAL(18,2)  NULL,
  total_pengeluaran_laci      DECIMAL(18,2)  NULL,
  saldo_akhir_aktual          DECIMAL(18,2)  NULL,
  selisih                     DECIMAL(18,2)  NULL,
  nominal_setor_kas_besar     DECIMAL(18,2)  NULL,
  nominal_ditinggalkan_laci   DECIMAL(18,2)  NULL,
  status_setoran              VARCHAR(30)    NULL,
  catatan                     TEXT           NULL,
  id_penerima_setoran         VARCHAR(20)    NULL,
  waktu_diterima_setoran      DATETIME       NULL,
  catatan_verifikasi_setoran  TEXT           NULL,
  terminal_buka               VARCHAR(50)    AS (IF(status = 'buka', id_terminal, NULL)) PERSISTENT,
  PRIMARY KEY (id_sesi),
  UNIQUE KEY uk_sesi_kasir_terminal_buka (terminal_buka),
  KEY idx_sesi_kasir_terminal (id_terminal, status, waktu_tutup),
  KEY idx_sesi_kasir_pengguna (id_pengguna)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Customers, filled outside the system. A limit of 0 or NULL means no limit.
CREATE TABLE IF NOT EXISTS pelanggan (
  id_pelanggan    VARCHAR(50)    NOT NULL,
  nama_pelanggan  VARCHAR(150)   NOT NULL,
  plafon_piutang  DECIMAL(18,2)  NULL DEFAULT 0,
  sisa_piutang    DECIMAL(18,2)  NOT NULL DEFAULT 0,
  PRIMARY KEY (id_pelanggan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS penjualan (
  nomor_nota            VARCHAR(50)    NOT NULL,
  tanggal_waktu         DATETIME       NOT NULL,
  id_sesi               BIGINT         NULL,
  id_pelanggan          VARCHAR(50)    NULL,
  id_jenis_harga        VARCHAR(20)    NOT NULL,
  jenis_penjualan       VARCHAR(20)    NOT NULL,
  nama_pasien           VARCHAR(150)   NULL,
  nama_dokter           VARCHAR(150)   NULL,
  nomor_resep           VARCHAR(100)   NULL,
  tanggal_resep         DATE           NULL,
  sip_dokter            VARCHAR(100)   NULL,
  alamat_pasien         TEXT           NULL,
  nik_pasien            VARCHAR(30)    NULL,
  foto_resep_url        VARCHAR(255)   NULL,
  metode_pembayaran     VARCHAR(50)    NOT NULL,
  nominal_tunai         DECIMAL(18,2)  NOT NULL DEFAULT 0,
  nominal_non_tunai     DECIMAL(18,2)  NOT NULL DEFAULT 0,
  metode_non_tunai      VARCHAR(50)    NULL,
  nomor_transaksi_bank  VARCHAR(100)   NULL,
  biaya_admin_bank      DECIMAL(18,2)  NOT NULL DEFAULT 0,
  total_bruto           DECIMAL(18,2)  NOT NULL DEFAULT 0,
  diskon_nominal        DECIMAL(18,2)  NOT NULL DEFAULT 0,
  biaya_resep_embalase  DECIMAL(18,2)  NOT NULL DEFAULT 0,
  tipe_ppn              VARCHAR(10)    NOT NULL,
  dpp_nominal           DECIMAL(18,2)  NOT NULL DEFAULT 0,
  ppn_nominal           DECIMAL(18,2)  NOT NULL DEFAULT 0,
  pembulatan            DECIMAL(18,2)  NOT NULL DEFAULT 0,
  total_netto           DECIMAL(18,2)  NOT NULL DEFAULT 0,
  total_hpp             DECIMAL(18,2)  NOT NULL DEFAULT 0,
  nominal_bayar         DECIMAL(18,2)  NOT NULL DEFAULT 0,
  nominal_kembali       DECIMAL(18,2)  NOT NULL DEFAULT 0,
  id_pengguna           VARCHAR(20)    NOT NULL,
  keterangan            TEXT           NULL,
  status                VARCHAR(20)    NOT NULL DEFAULT 'selesai',
  status_pembayaran     VARCHAR(20)    NOT NULL DEFAULT 'lunas',
  tanggal_jatuh_tempo   DATE           NULL,
  PRIMARY KEY (nomor_nota),
  KEY idx_penjualan_tanggal (tanggal_waktu),
  KEY idx_penjualan_sesi (id_sesi),
  KEY idx_penjualan_pelanggan (id_pelanggan),
  KEY idx_penjualan_pengguna (id_pengguna, tanggal_waktu)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per batch a sale line takes from. Quantities in the selling unit may be
-- fractional (a share of a line spread over batches).
CREATE TABLE IF NOT EXISTS detail_penjualan (
  id_detail            BIGINT         NOT NULL AUTO_INCREMENT,
  nomor_nota           VARCHAR(50)    NOT NULL,
  id_racikan           VARCHAR(50)    NULL,
  nama_racikan         VARCHAR(150)   NULL,
  jumlah_bungkus       INT            NULL,
  biaya_jasa_racik     DECIMAL(18,2)  NOT NULL DEFAULT 0,
  id_obat              VARCHAR(50)    NOT NULL,
  id_satuan            INT            NOT NULL,
  id_batch             INT            NOT NULL,
  jumlah               DECIMAL(18,4)  NOT NULL,
  faktor_kali          INT            NOT NULL,
  jumlah_satuan_dasar  DECIMAL(18,4)  NOT NULL,
  harga_satuan         DECIMAL(18,2)  NOT NULL,
  diskon_persen        DECIMAL(9,4)   NOT NULL DEFAULT 0,
  subtotal             DECIMAL(18,2)  NOT NULL,
  hpp_satuan_dasar     DECIMAL(18,4)  NOT NULL DEFAULT 0,
  total_hpp            DECIMAL(18,2)  NOT NULL DEFAULT 0,
  aturan_pakai         TEXT           NULL,
  PRIMARY KEY (id_detail),
  KEY idx_detail_penjualan_nota (nomor_nota),
  KEY idx_detail_penjualan_obat (id_obat),
  KEY idx_detail_penjualan_satuan (id_satuan),
  KEY idx_detail_penjualan_batch (id_batch)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
