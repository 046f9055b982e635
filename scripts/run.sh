#!/usr/bin/env bash
# The run command: installs what is missing, builds the server (Release, in
# build-release/) and starts it from the repository root.
#
# With no DATABASE_URL in the environment or in ./.env, it runs a private MariaDB
# under .local/mariadb on 127.0.0.1:3308 (the server's default address), creates and
# fills the database `rodevarivede` when it is new, and writes ./.env once with a
# random JWT_SECRET and ADMIN_INITIAL_PASSWORD. The password is shown only then.
# That MariaDB is durable (mariadb.sh without --fast): every commit is flushed to disk
# and pages are written through the doublewrite buffer.
# Ctrl+C or SIGTERM stops the server and the MariaDB started here.
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd -- "$root"

db_name=rodevarivede
db_port=3308
db_dir=.local/mariadb
build=build-release

scripts/install-deps.sh run

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENVARO_TESTS=OFF -DZENVARO_BENCH=OFF >/dev/null
cmake --build "$build" --target zenvaro-server -j "$(nproc)"

# DATABASE_URL given in ./.env ("DATABASE_URL=..." or "export DATABASE_URL=...").
dotenv_has_database_url() {
  [[ -f .env ]] && grep -qE '^[[:space:]]*(export[[:space:]]+)?DATABASE_URL[[:space:]]*=' .env
}

random_hex() {  # $1 bytes, as hex
  od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'
}
random_base64url() {  # $1 bytes, base64url without padding
  head -c "$1" /dev/urandom | base64 -w0 | tr '+/' '-_' | tr -d '='
}

started_db=0
server_pid=

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  trap "" PIPE  # the terminal or a pipe reader may be gone already
  if [[ -n $server_pid ]] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [[ $started_db -eq 1 ]]; then
    scripts/mariadb.sh stop "$db_dir" || true
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [[ -z ${DATABASE_URL+x} ]] && ! dotenv_has_database_url; then
  if ! scripts/mariadb.sh status "$db_dir" >/dev/null 2>&1; then
    started_db=1
  fi
  mkdir -p -- "$(dirname -- "$db_dir")"
  scripts/mariadb.sh start "$db_dir" "$db_port"

  sql() {
    mariadb --no-defaults -h127.0.0.1 -P"$db_port" -uroot --batch --skip-column-names "$@"
  }
  if [[ -z $(sql -e "SHOW DATABASES LIKE '$db_name'") ]]; then
    echo "Creating database $db_name (db/schema.sql, db/defaults.sql)"
    sql -e "CREATE DATABASE \`$db_name\` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
    if ! { sql "$db_name" <db/schema.sql && sql "$db_name" <db/defaults.sql; }; then
      sql -e "DROP DATABASE \`$db_name\`" || true
      echo "run.sh: loading the database failed; it was removed again" >&2
      exit 1
    fi
  fi

  if [[ ! -e .env ]]; then
    password=$(random_base64url 18)
    (
      umask 077
      {
        echo "# Written by scripts/run.sh for the local MariaDB under $db_dir."
        echo "JWT_SECRET=$(random_hex 32)"
        echo "ADMIN_INITIAL_PASSWORD=$password"
      } >.env.tmp
      mv -f -- .env.tmp .env
    )
    chmod 600 .env
    echo
    echo "  First administrator: user name admin, password $password"
    echo "  (kept in ./.env as ADMIN_INITIAL_PASSWORD; it is not shown again)"
    echo
    unset password
  fi
fi

"$build/zenvaro-server" &
server_pid=$!
set +e
wait "$server_pid"
rc=$?
set -e
server_pid=
exit "$rc"
