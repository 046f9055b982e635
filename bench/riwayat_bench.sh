#!/usr/bin/env bash
# The sales history page under load: GET /api/pos/riwayat?limit=50 against the same
# SELECT sent straight over Connector/C, over 100,000 sales and 20,000 returns.
#
#   bench/riwayat_bench.sh            (BENCH_CLIENTS=8, BENCH_SECONDS=10)
#
# Builds the server and bench/riwayat_bench.cpp (Release, build-release/), starts a
# private MariaDB with a fresh database, fills it, starts the server on it and runs the
# driver. Everything it started is stopped when it ends.
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd -- "$root"
clients=${BENCH_CLIENTS:-8}
seconds=${BENCH_SECONDS:-10}
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
bench_build riwayat_bench riwayat_bench
bench_start_db zv-history-bench
sql() { mariadb --no-defaults -h127.0.0.1 -P"$db_port" -uroot --batch --skip-column-names "$@"; }
sql -e 'CREATE DATABASE zv_bench CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci'
sql zv_bench <db/schema.sql
sql zv_bench <db/defaults.sql
# 100,000 sales a minute apart (every tenth to a customer, every third by a known user),
# and 20,000 returns on every fifth sale.
sql zv_bench <<'SQL'
CREATE TEMPORARY TABLE d (n INT NOT NULL);
INSERT INTO d VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9);
CREATE TEMPORARY TABLE seq (n INT NOT NULL PRIMARY KEY);
INSERT INTO seq SELECT a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n FROM d a, d b, d c, d e, d f;
INSERT INTO pelanggan (id_pelanggan, nama_pelanggan) SELECT CONCAT('PLG-', n), CONCAT('Pelanggan ', n) FROM seq
  WHERE n < 1000;
INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES
  ('USR-1', 'Kasir Satu', 'kasir1', 'x', 'kasir');
INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_pelanggan, id_jenis_harga, jenis_penjualan, nama_pasien,
                       metode_pembayaran, tipe_ppn, id_pengguna, total_bruto, pembulatan, total_netto)
  SELECT CONCAT('NOT-', LPAD(n, 6, '0')), TIMESTAMP('2026-01-01') + INTERVAL n MINUTE,
         IF(n % 10 = 0, CONCAT('PLG-', n % 1000), NULL), 'UMUM', 'bebas', IF(n % 7 = 0, 'Pasien', NULL), 'tunai',
         'non_ppn', IF(n % 3 = 0, 'USR-1', 'USR-0'), 10000 + n % 500, 0, 10000 + n % 500
  FROM seq;
INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, nomor_nota, total_retur, metode_pengembalian,
                             id_pengguna, alasan)
  SELECT CONCAT('RJ-', LPAD(n, 6, '0')), TIMESTAMP('2026-01-01') + INTERVAL n MINUTE + INTERVAL 5 SECOND,
         CONCAT('NOT-', LPAD(n, 6, '0')), 1000 + n % 9000, 'tunai', 'USR-1', 'Rusak'
  FROM seq WHERE n % 5 = 0;
ANALYZE TABLE penjualan, retur_penjualan, pelanggan, pengguna;
SQL
echo "sales: $(sql zv_bench -e 'SELECT COUNT(*) FROM penjualan'); returns: $(sql zv_bench -e 'SELECT COUNT(*) FROM retur_penjualan')"

key=$(random_hex 32)
bench_start_server

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$root/$build/bench/riwayat_bench" "$server_port" 127.0.0.1 "$db_port" root zv_bench "$key" "$clients" "$seconds"
