# Helpers of the benchmark scripts; sourced.

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Below the range the kernel hands out to outgoing connections, which a bind would clash with.
ephemeral_low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
free_port() {
  local p i span=$((ephemeral_low > 21000 ? ephemeral_low - 20000 : 10000))
  for ((i = 0; i < 200; i++)); do
    p=$((20000 + RANDOM % span))
    port_in_use "$p" || { echo "$p"; return; }
  done
  echo "$(basename -- "$0"): no free port" >&2
  exit 1
}
random_hex() { od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'; }

# Builds the server and the given targets in Release (build-release/, which it sets as
# $build; tests configured, for the benchmarks that use their support code) with
# BUILD_JOBS parallel jobs (default: one per processor); on failure shows the log's tail
# and exits. Needs $root.
bench_build() {  # script-name target...
  local name=$1
  shift
  build=build-release
  mkdir -p -- "$build"
  if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENVARO_TESTS=ON -DZENVARO_BENCH=ON &&
    cmake --build "$build" --target zenvaro-server "$@" -j "${BUILD_JOBS:-$(nproc)}"; } >"$build/$name-build.log" 2>&1; then
    tail -n 40 "$build/$name-build.log" >&2
    echo "$name.sh: build failed, see $build/$name-build.log" >&2
    exit 1
  fi
}

# A temporary folder ($tmp) with a private MariaDB in it ($db_port), and the trap that
# stops the server ($server_pid, once started) and the database and removes the folder.
bench_start_db() {  # folder-name
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  server_pid=
  trap bench_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  scripts/mariadb.sh start "$tmp/db" >/dev/null
  db_port=$(<"$tmp/db/port")
}
bench_cleanup() {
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

# Starts the server on database `zv_bench` with the signing key $key ($server_port,
# $server_pid) and waits until /health answers.
bench_start_server() {
  server_port=$(free_port)
  (cd "$tmp" && exec env -u LOG_FILTER DATABASE_URL="mysql://root@127.0.0.1:$db_port/zv_bench" PORT="$server_port" \
    JWT_SECRET="$key" LOG_FILTER=zenvaro=info NO_COLOR=1 "$root/$build/zenvaro-server") >"$tmp/server.log" 2>&1 &
  server_pid=$!
  local i
  for ((i = 0; i < 300; i++)); do
    [[ $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$server_port/health" || true) == 200 ]] && return 0
    kill -0 "$server_pid" 2>/dev/null || { tail -n 30 "$tmp/server.log" >&2; exit 1; }
    sleep 0.1
  done
}
