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
build=build-release

mkdir -p -- "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENVARO_TESTS=OFF -DZENVARO_BENCH=ON &&
  cmake --build "$build" --target zenvaro-server penjualan_bench -j "$(nproc)"; } >"$build/penjualan_bench-build.log" 2>&1; then
  tail -n 40 "$build/penjualan_bench-build.log" >&2
  echo "penjualan_bench.sh: build failed, see $build/penjualan_bench-build.log" >&2
  exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zv-sale-bench.XXXXXX")
server_pid=
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  if [[ -n $server_pid ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  scripts/mariadb.sh stop "$tmp/db" >/dev/null 2>&1 || true
  rm -rf -- "$tmp"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"

scripts/mariadb.sh start "$tmp/db" >/dev/null
db_port=$(<"$tmp/db/port")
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
server_port=$(free_port)
(cd "$tmp" && exec env -u LOG_FILTER DATABASE_URL="mysql://root@127.0.0.1:$db_port/zv_bench" PORT="$server_port" \
  JWT_SECRET="$key" LOG_FILTER=zenvaro=info NO_COLOR=1 "$root/$build/zenvaro-server") >"$tmp/server.log" 2>&1 &
server_pid=$!
for ((i = 0; i < 300; i++)); do
  [[ $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$server_port/health" || true) == 200 ]] && break
  kill -0 "$server_pid" 2>/dev/null || { tail -n 30 "$tmp/server.log" >&2; exit 1; }
  sleep 0.1
done

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$root/$build/bench/penjualan_bench" "$server_port" "mysql://root@127.0.0.1:$db_port/zv_bench" "$key" "$drugs" \
  "$clients" "$seconds"
echo "sales stored: $(sql zv_bench -e 'SELECT COUNT(*) FROM penjualan');" \
  "entries out of balance: $(sql zv_bench -e 'SELECT COUNT(*) FROM (SELECT nomor_jurnal FROM detail_jurnal GROUP BY nomor_jurnal HAVING ABS(SUM(debet) - SUM(kredit)) > 0.05) t');" \
  "negative batches: $(sql zv_bench -e 'SELECT COUNT(*) FROM batch_obat WHERE sisa_stok < 0')"
