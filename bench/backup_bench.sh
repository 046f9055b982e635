#!/usr/bin/env bash
# Backup and restore of a database with 100,000 sale lines: our backup route against
# `mariadb-dump --single-transaction`, and our restore route (which writes its safety
# snapshot first) against the `mariadb` client loading that dump; the server's peak
# resident memory before and after the backup.
#
#   bench/backup_bench.sh            (BENCH_LINES=100000)
#
# Builds the server (Release, build-release/), starts a private MariaDB (durable
# settings, as scripts/run.sh runs it) with a fresh database, fills it, starts the server
# on it and times each side once after a warm-up. Everything it started is stopped when
# it ends.
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd -- "$root"
lines=${BENCH_LINES:-100000}
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
bench_build backup_bench
bench_start_db zv-backup-bench
sql() { mariadb --no-defaults -h127.0.0.1 -P"$db_port" -uroot --batch --skip-column-names "$@"; }
sql -e 'CREATE DATABASE zv_bench CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci'
sql zv_bench <db/schema.sql
sql zv_bench <db/defaults.sql
# 1,000 drugs with one unit and two batches each; sales of four lines each.
sales=$(((lines + 3) / 4))
sql zv_bench <<SQL
INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang, margin_jual_persen, kandungan_zat_aktif)
  SELECT CONCAT('OBT-', seq), CONCAT('Obat ''Uji'' nomor ', seq), 'Tablet', 500, 20, 'Zat aktif; 500 mg'
  FROM seq_1_to_1000;
INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali, harga_beli, barcode)
  SELECT seq, CONCAT('OBT-', seq), 'Tablet', 1, 800 + seq % 300, CONCAT('899', LPAD(seq, 10, '0')) FROM seq_1_to_1000;
INSERT INTO batch_obat (id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                        margin_persen, harga_jual_satuan_dasar)
  SELECT CONCAT('OBT-', 1 + (seq - 1) % 1000), CONCAT('B', seq), DATE '2028-01-01' + INTERVAL seq DAY, 250,
         800 + seq % 300, 20, 1000 + seq % 300
  FROM seq_1_to_2000;
INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES
  ('USR-1', 'Kasir Satu', 'kasir1', 'x', 'kasir');
INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_jenis_harga, jenis_penjualan, nama_pasien, metode_pembayaran,
                       nominal_tunai, tipe_ppn, id_pengguna, total_bruto, pembulatan, total_netto, nominal_bayar,
                       keterangan)
  SELECT CONCAT('NOT-20260101-', LPAD(seq, 6, '0')), TIMESTAMP '2026-01-01 08:00:00' + INTERVAL seq MINUTE, 'UMUM',
         'bebas', IF(seq % 7 = 0, 'Pasien "A"', NULL), 'tunai', 4000 + seq % 500, 'non_ppn', 'USR-1',
         4000 + seq % 500, 0, 4000 + seq % 500, 5000, IF(seq % 5 = 0, 'catatan\\\\baris\nkedua', NULL)
  FROM seq_1_to_${sales};
INSERT INTO detail_penjualan (nomor_nota, id_obat, id_satuan, id_batch, jumlah, faktor_kali, jumlah_satuan_dasar,
                              harga_satuan, subtotal, hpp_satuan_dasar, total_hpp, aturan_pakai)
  SELECT CONCAT('NOT-20260101-', LPAD(1 + (seq - 1) DIV 4, 6, '0')), CONCAT('OBT-', 1 + seq % 1000),
         1 + seq % 1000, 1 + seq % 2000, 1 + seq % 3, 1, 1 + seq % 3, 1000 + seq % 300, (1 + seq % 3) * 1000,
         800.1234, 800, IF(seq % 3 = 0, '3 x sehari 1 tablet', NULL)
  FROM seq_1_to_${lines};
ANALYZE TABLE obat, satuan_obat, batch_obat, penjualan, detail_penjualan;
SQL
echo "sale lines: $(sql zv_bench -e 'SELECT COUNT(*) FROM detail_penjualan'); sales: $(sql zv_bench -e 'SELECT COUNT(*) FROM penjualan')"

key=$(random_hex 32)
password=$(random_hex 16)
export ADMIN_INITIAL_PASSWORD=$password
bench_start_server
token=$(curl -sf -H 'content-type: application/json' \
  -d "{\"username\":\"admin\",\"password\":\"$password\"}" "http://127.0.0.1:$server_port/api/auth/login" |
  sed -nE 's/.*"token":"([^"]+)".*/\1/p')
[[ -n $token ]] || { echo "backup_bench.sh: login failed" >&2; exit 1; }
api() { curl -sf -o "$tmp/answer.json" -w '%{http_code}' -H "authorization: Bearer $token" "$@"; }

now_ms() { date +%s%3N; }
peak_kb() { sed -nE 's/^VmHWM:[[:space:]]+([0-9]+) kB/\1/p' "/proc/$server_pid/status"; }
rss_kb() { sed -nE 's/^VmRSS:[[:space:]]+([0-9]+) kB/\1/p' "/proc/$server_pid/status"; }

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
# Warm-up: the buffer pool and the server's first connections.
mariadb-dump --no-defaults -h127.0.0.1 -P"$db_port" -uroot --single-transaction zv_bench >/dev/null
peak_before=$(peak_kb)
rss_before=$(rss_kb)

t=$(now_ms)
code=$(api -X POST "http://127.0.0.1:$server_port/api/pengaturan/database/backup")
ours_backup=$(($(now_ms) - t))
[[ $code == 200 ]] || { cat "$tmp/answer.json" >&2; exit 1; }
file=$(sed -nE 's/.*"filename":"([^"]+)".*/\1/p' "$tmp/answer.json")
peak_after=$(peak_kb)

t=$(now_ms)
mariadb-dump --no-defaults -h127.0.0.1 -P"$db_port" -uroot --single-transaction zv_bench >"$tmp/dump.sql"
theirs_backup=$(($(now_ms) - t))

t=$(now_ms)
code=$(api -H 'content-type: application/json' -d "{\"filename\":\"$file\"}" \
  "http://127.0.0.1:$server_port/api/pengaturan/database/restore")
ours_restore=$(($(now_ms) - t))
[[ $code == 200 ]] || { cat "$tmp/answer.json" >&2; exit 1; }
[[ $(sql zv_bench -e 'SELECT COUNT(*) FROM detail_penjualan') == "$lines" ]] || { echo "restore lost rows" >&2; exit 1; }

t=$(now_ms)
sql zv_bench <"$tmp/dump.sql"
theirs_restore=$(($(now_ms) - t))

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "backup file: $(stat -c %s "$tmp/backups/$file") bytes; mariadb-dump: $(stat -c %s "$tmp/dump.sql") bytes"
echo "backup:  ours ${ours_backup} ms, mariadb-dump --single-transaction ${theirs_backup} ms, ratio $(ratio "$ours_backup" "$theirs_backup")"
echo "restore: ours ${ours_restore} ms (safety snapshot included), mariadb < dump ${theirs_restore} ms, ratio $(ratio "$ours_restore" "$theirs_restore")"
echo "server peak RSS: ${peak_before} kB before the backup, ${peak_after} kB after (RSS before ${rss_before} kB)"
