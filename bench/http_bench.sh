#!/usr/bin/env bash
# HTTP load figures for the server, with nginx answering /health as the yardstick.
#
#   bench/http_bench.sh
#
# Builds the server and the benchmark programs (Release, build-release/; BUILD_JOBS
# parallel jobs, default one per processor), starts a private MariaDB with a fresh
# database (db/schema.sql + db/defaults.sql) in a temporary folder, and measures with wrk
# (keep-alive, -t4 -c64, 10 s each; BENCH_DURATION overrides the 10s):
#   - /health on our server and on nginx, and their ratio;
#   - GET /api/keuangan/profil on our server (when it answers 200) with the server's CPU
#     time and thread switches per request, on 64 and on 512 connections, then its
#     statements (the pool's hand-out ping and the SELECT) sent straight over Connector/C
#     by as many threads as the pool has connections, and the ratio of the two rates;
#     then the same statements through the pool from 64 coroutines (bench/pool_coroutines,
#     one io_context per core, no HTTP) against the same raw rate;
#   - the profile route again while 500 connections post wrong-password logins for
#     admin beside it (a login flood);
# once with LOG_FILTER=zenvaro=info, then with the default log filter (stdout to a file);
# then /health on 8 cores (server and nginx pinned to the same eight, eight threads
# each, wrk on the others); then the database routes against their own statements:
# the sales history page (bench/riwayat_bench.sh), the sale (bench/penjualan_bench.sh)
# and the drug list (drug_list_bench). SERVER_BIN measures another build of the server
# in the HTTP part only. Everything it started is stopped, and the folder removed, when it
# ends.
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd -- "$root"
duration=${BENCH_DURATION:-10s}
build=build-release

scripts/install-deps.sh run tests bench
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
bench_build http_bench db_baseline pool_coroutines riwayat_bench penjualan_bench drug_list_bench
server_bin=${SERVER_BIN:-$root/$build/zenvaro-server}
baseline_bin=$root/$build/bench/db_baseline
coroutines_bin=$root/$build/bench/pool_coroutines
pool_connections=25  # the pool's max_connections

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zv-http-bench.XXXXXX")
server_pid=
nginx_pid=
login_pid=

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  for pid in $login_pid $server_pid $nginx_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in $login_pid $server_pid $nginx_pid; do
    wait "$pid" 2>/dev/null || true
  done
  scripts/mariadb.sh stop "$tmp/db" >/dev/null 2>&1 || true
  rm -rf -- "$tmp"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

wait_http() {  # url, pid: until it answers 200 or the process is gone
  local i
  for ((i = 0; i < 300; i++)); do
    [[ $(curl -s -o /dev/null -w '%{http_code}' "$1" || true) == 200 ]] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The server's CPU time (clock ticks, every thread) and thread switches (its threads).
server_usage() {
  local ticks switches=0 f n
  ticks=$(awk '{print $14 + $15}' "/proc/$server_pid/stat")
  for f in /proc/"$server_pid"/task/*/status; do
    n=$(awk '/^(non)?voluntary_ctxt_switches:/ {s += $2} END {print s + 0}' "$f" 2>/dev/null || echo 0)
    switches=$((switches + n))
  done
  echo "$ticks $switches"
}

# Runs wrk and prints one line: label, requests/s, p50/p90/p99, errors if any; with
# usage=1 also the server's CPU time and thread switches per request.
usage=0
measure() {  # label url [wrk options...]
  local label=$1 url=$2
  shift 2
  local out before after
  [[ $usage -eq 1 ]] && before=$(server_usage)
  out=$(${wrk_prefix:-} wrk -t4 -c64 -d"$duration" --latency "$@" "$url")
  [[ $usage -eq 1 ]] && after=$(server_usage)
  echo "$out" >>"$tmp/wrk.log"
  local rps p50 p90 p99 bad errors
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
  p90=$(awk '$1 == "90%" {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  bad=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' <<<"$out")
  errors=$(grep -E 'Socket errors' <<<"$out" | sed 's/^ *//' || true)
  printf '%-44s %12s req/s   p50 %9s  p90 %9s  p99 %9s%s%s\n' "$label" "$rps" "$p50" "$p90" "$p99" \
    "${bad:+  non-2xx: $bad}" "${errors:+  $errors}"
  if [[ $usage -eq 1 ]]; then
    local requests
    requests=$(awk '/requests in/ {print $1}' <<<"$out")
    awk -v b="$before" -v a="$after" -v n="$requests" -v hz="$(getconf CLK_TCK)" 'BEGIN {
      split(b, x, " "); split(a, y, " ");
      printf "  server per request: CPU %.1f us, thread switches %.2f\n", (y[1] - x[1]) * 1e6 / hz / n, (y[2] - x[2]) / n }'
  fi
  last_rps=$rps
}

# Database --------------------------------------------------------------------
scripts/mariadb.sh start "$tmp/db" >/dev/null
db_port=$(<"$tmp/db/port")
sql() { mariadb --no-defaults -h127.0.0.1 -P"$db_port" -uroot --batch --skip-column-names "$@"; }
sql -e 'CREATE DATABASE zv_bench CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci'
sql zv_bench <db/schema.sql
sql zv_bench <db/defaults.sql

# nginx -----------------------------------------------------------------------
nginx_port=$(free_port)
mkdir -p "$tmp/nginx/logs"
cat >"$tmp/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /health { default_type "text/plain; charset=utf-8"; return 200 "Deveva Lumora Backend OK"; }
  }
}
CONF
nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" -e "$tmp/nginx/logs/error.log" >"$tmp/nginx/logs/stdout.log" 2>&1 &
nginx_pid=$!
wait_http "http://127.0.0.1:$nginx_port/health" "$nginx_pid" || { cat "$tmp/nginx/logs/error.log" >&2; exit 1; }

# Our server --------------------------------------------------------------------
admin_password=$(random_hex 16)
start_server() {  # log filter ("" = the default) [command prefix...]
  server_port=$(free_port)
  local env_args=(DATABASE_URL="mysql://root@127.0.0.1:$db_port/zv_bench" PORT="$server_port"
    JWT_SECRET="$(random_hex 32)" ADMIN_INITIAL_PASSWORD="$admin_password" NO_COLOR=1)
  [[ -n $1 ]] && env_args+=(LOG_FILTER="$1")
  shift
  (cd "$tmp" && exec "$@" env -u LOG_FILTER "${env_args[@]}" "$server_bin") >"$tmp/server.log" 2>&1 &
  server_pid=$!
  wait_http "http://127.0.0.1:$server_port/health" "$server_pid" || { tail -n 30 "$tmp/server.log" >&2; exit 1; }
}
stop_server() {
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

cat >"$tmp/login.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"username":"admin","password":"not-$admin_password"}'
LUA

echo "wrk -t4 -c64 -d$duration --latency, keep-alive; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

run_set() {  # log filter, label, with logins (0/1)
  start_server "$1"
  local ours_url=http://127.0.0.1:$server_port
  echo
  echo "== server with $2"
  measure "nginx /health" "http://127.0.0.1:$nginx_port/health"
  local nginx_rps=$last_rps
  measure "ours  /health" "$ours_url/health"
  local ours_rps=$last_rps
  awk -v a="$ours_rps" -v b="$nginx_rps" 'BEGIN { printf "ratio ours/nginx /health: %.2f\n", a / b }'

  if [[ $(curl -s -o /dev/null -w '%{http_code}' "$ours_url/api/keuangan/profil") != 200 ]]; then
    echo "GET /api/keuangan/profil does not answer 200: skipped"
    stop_server
    return
  fi
  usage=1
  measure "ours  GET /api/keuangan/profil" "$ours_url/api/keuangan/profil"
  local route_rps=$last_rps
  measure "ours  GET /api/keuangan/profil, 512 conn." "$ours_url/api/keuangan/profil" -c512
  usage=0
  local raw
  raw=$("$baseline_bin" 127.0.0.1 "$db_port" root zv_bench "$pool_connections" "${duration%s}")
  local raw_rps=${raw%% *}
  printf '%-44s %12s rounds/s  (ping + SELECT, %d threads)\n' "raw Connector/C, same statements" "$raw_rps" \
    "$pool_connections"
  awk -v a="$route_rps" -v b="$raw_rps" 'BEGIN { printf "ratio route/raw statements: %.2f\n", a / b }'
  # The same statements through the pool from 64 coroutines on one thread per core,
  # without HTTP: what the database path costs by itself.
  local pooled
  pooled=$("$coroutines_bin" "mysql://root@127.0.0.1:$db_port/zv_bench" "$(nproc)" 64 "${duration%s}")
  local pooled_rps=${pooled%% *}
  printf '%-44s %12s rounds/s  (64 coroutines, %d threads)\n' "pool from coroutines, no HTTP" "$pooled_rps" "$(nproc)"
  awk -v a="$pooled_rps" -v b="$raw_rps" 'BEGIN { printf "ratio pool from coroutines/raw statements: %.2f\n", a / b }'

  if [[ $3 -eq 1 ]]; then
    local code
    code=$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' \
      -d "{\"username\":\"admin\",\"password\":\"$admin_password\"}" "$ours_url/api/auth/login")
    if [[ $code != 200 ]]; then
      echo "POST /api/auth/login answers $code: login flood skipped"
    else
      # 500 connections post wrong-password logins for the whole measurement, each
      # waiting (up to a minute) for its answer before it sends the next.
      local login_secs=$((${duration%s} + 2))
      wrk -t2 -c500 -d"${login_secs}s" --timeout 60s -s "$tmp/login.lua" "$ours_url/api/auth/login" \
        >"$tmp/login.out" 2>&1 &
      login_pid=$!
      sleep 1
      measure "ours  GET /api/keuangan/profil + flood" "$ours_url/api/keuangan/profil"
      wait "$login_pid" || true
      login_pid=
      local login_rps login_bad login_errors
      login_rps=$(awk '/^Requests\/sec:/ {print $2}' "$tmp/login.out")
      login_bad=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' "$tmp/login.out")
      login_errors=$(grep -E 'Socket errors' "$tmp/login.out" | sed 's/^ *//' || true)
      local flood="  login flood beside it (wrk -t2 -c500, wrong password): $login_rps answers/s"
      [[ -n $login_bad ]] && flood+=", non-2xx (401 expected): $login_bad"
      [[ -n $login_errors ]] && flood+=", $login_errors"
      echo "$flood"
    fi
  fi
  echo "  server log: $(wc -l <"$tmp/server.log") lines, $(du -h "$tmp/server.log" | cut -f1)"
  stop_server
}

run_set "zenvaro=info" "LOG_FILTER=zenvaro=info" 1
run_set "" "the default log filter (stdout to a file)" 0

# /health on 8 cores: the server (8 I/O threads) and nginx (8 workers) on cores 0-7,
# wrk on the rest.
if [[ $(nproc) -ge 12 ]]; then
  echo
  echo "== /health on 8 cores (server and nginx on cores 0-7, wrk on 8-$(($(nproc) - 1)))"
  kill -TERM "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  sed -i 's/^worker_processes auto;/worker_processes 8;/' "$tmp/nginx/nginx.conf"
  taskset -c 0-7 nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" -e "$tmp/nginx/logs/error.log" \
    >"$tmp/nginx/logs/stdout.log" 2>&1 &
  nginx_pid=$!
  wait_http "http://127.0.0.1:$nginx_port/health" "$nginx_pid" || { cat "$tmp/nginx/logs/error.log" >&2; exit 1; }
  start_server "zenvaro=info" taskset -c 0-7 env WORKER_THREADS=8
  wrk_prefix="taskset -c 8-$(($(nproc) - 1))"
  measure "nginx /health, 8 cores" "http://127.0.0.1:$nginx_port/health"
  nginx_rps=$last_rps
  measure "ours  /health, 8 cores" "http://127.0.0.1:$server_port/health"
  awk -v a="$last_rps" -v b="$nginx_rps" 'BEGIN { printf "ratio ours/nginx /health on 8 cores: %.2f\n", a / b }'
  wrk_prefix=
  stop_server
fi

# The database routes against their own statements, each on a database of its own (this
# tree's build only).
[[ -n ${SERVER_BIN:-} ]] && exit 0
echo
echo "== the sales history page against its SELECT (bench/riwayat_bench.sh)"
bench/riwayat_bench.sh
echo
echo "== the sale against its statements (bench/penjualan_bench.sh)"
bench/penjualan_bench.sh
echo
echo "== the drug list against its four statements (drug_list_bench, medians of 5 interleaved runs)"
"$root/$build/bench/drug_list_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  2>/dev/null | tail -n 1
