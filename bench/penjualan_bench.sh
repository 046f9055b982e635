#!/usr/bin/env bash
# Sales under load: POST /api/pos/penjualan against the same statements sent straight
# over Connector/C, then the server at a fixed 50 sales/s.
#
#   bench/penjualan_bench.sh            (BENCH_CLIENTS=16, BENCH_SECONDS=10, BENCH_DRUGS=300)
#
# Builds the server and bench/penjualan_bench.cpp (Release, build-release/), starts a
# private MariaDB with innodb_flush_log_at_trx_commit=1 and a fresh database (schema,
# defaults, and BENCH_DRUGS drugs of one unit and one large batch each), starts the
# server on it and runs the driver. Everything it started is stopped when it ends.
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd -- "$root"
clients=${BENCH_CLIENTS:-16}
seconds=${BENCH_SECONDS:-10}
drugs=${BENCH_DRUGS:-300}
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
bench_build penjualan_bench penjualan_bench
bench_start_db zv-sale-bench
sql() { mariadb --no-defaults -h127.0.0.1 -P"$db_port" -uroot --batch --skip-column-names "$@"; }
sql -e 'SET GLOBAL innodb_flush_log_at_trx_commit = 1'
sql -e 'CREATE DATABASE zv_bench CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci'
sql zv_bench <db/schema.sql
sql zv_bench <db/defaults.sql
{
  echo "INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES"
  for ((i = 1; i <= drugs; i++)); do printf "('OBT-%d', 'Obat %d', 'Tablet', 100000000)%s\n" "$i" "$i" "$([[ $i -lt $drugs ]] && echo ,)"; done
  echo ";"
  echo "INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali) VALUES"
  for ((i = 1; i <= drugs; i++)); do printf "(%d, 'OBT-%d', 'Tablet', 1)%s\n" "$i" "$i" "$([[ $i -lt $drugs ]] && echo ,)"; done
  echo ";"
  echo "INSERT INTO batch_obat (id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar) VALUES"
  for ((i = 1; i <= drugs; i++)); do printf "('OBT-%d', 'B-%d', '2030-12-31', 100000000, 600)%s\n" "$i" "$i" "$([[ $i -lt $drugs ]] && echo ,)"; done
  echo ";"
} | sql zv_bench
echo "innodb_flush_log_at_trx_commit=$(sql -e 'SELECT @@innodb_flush_log_at_trx_commit')"

key=$(random_hex 32)
bench_start_server

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$root/$build/bench/penjualan_bench" "$server_port" "mysql://root@127.0.0.1:$db_port/zv_bench" "$key" "$drugs" \
  "$clients" "$seconds"
echo "sales stored: $(sql zv_bench -e 'SELECT COUNT(*) FROM penjualan');" \
  "entries out of balance: $(sql zv_bench -e 'SELECT COUNT(*) FROM (SELECT nomor_jurnal FROM detail_jurnal GROUP BY nomor_jurnal HAVING ABS(SUM(debet) - SUM(kredit)) > 0.05) t');" \
  "negative batches: $(sql zv_bench -e 'SELECT COUNT(*) FROM batch_obat WHERE sisa_stok < 0')"
