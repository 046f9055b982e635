#!/usr/bin/env bash
# The run command: installs what is missing, builds the server (Release, in
# build-release/) and starts it from the repository root.
#
# With no DATABASE_URL in the environment or in ./.env, it runs a private MariaDB
# under .local/mariadb on 127.0.0.1:3308 (the server's default address), creates the
# database `rodevarivede` when it is new, and writes ./.env once with a random
# JWT_SECRET and ADMIN_INITIAL_PASSWORD. The password is shown only then.
# At every start it loads db/schema.sql and db/defaults.sql into the database (the
# private one, or the one DATABASE_URL names): they create what is missing and bring a
# database of an earlier version up to date, and change nothing when it already is.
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

# The DATABASE_URL of the environment, else of ./.env; empty when neither sets one.
database_url() {
  if [[ -n ${DATABASE_URL+x} ]]; then
    printf '%s' "$DATABASE_URL"
  elif dotenv_has_database_url; then
    sed -nE 's/^[[:space:]]*(export[[:space:]]+)?DATABASE_URL[[:space:]]*=[[:space:]]*//p' .env | tail -n1 |
      sed -E 's/[[:space:]]+$//; s/^"(.*)"$/\1/; s/^'"'"'(.*)'"'"'$/\1/'
  fi
}

percent_decode() {
  local s=${1//\\/\\\\}
  printf '%b' "${s//%/\\x}"
}

# Loads db/schema.sql, then db/defaults.sql, with the mariadb client and the options
# given (host, port or socket, user, database). The password, if any, goes by
# MYSQL_PWD, never on the command line.
load_schema() {
  mariadb --no-defaults --batch "$@" <db/schema.sql && mariadb --no-defaults --batch "$@" <db/defaults.sql
}

# load_schema for a mysql://user[:password]@host[:port]/database[?socket=path] URL.
load_schema_url() {
  local url=$1 re='^(mysql|mariadb)://(([^:@/]*)(:([^@/]*))?@)?([^:/?]*)(:([0-9]+))?/([^/?]+)(\?socket=([^&]*))?$'
  if [[ ! $url =~ $re ]]; then
    echo "run.sh: DATABASE_URL is not of the form mysql://user:password@host:port/database;" \
      "db/schema.sql was not loaded" >&2
    return 0
  fi
  local user=${BASH_REMATCH[3]} with_password=${BASH_REMATCH[4]} password=${BASH_REMATCH[5]}
  local host=${BASH_REMATCH[6]:-127.0.0.1} port=${BASH_REMATCH[8]:-3306} database=${BASH_REMATCH[9]}
  local socket=${BASH_REMATCH[11]}
  local args=(--database="$(percent_decode "$database")")
  [[ -n $user ]] && args+=(--user="$(percent_decode "$user")")
  if [[ -n $socket ]]; then
    args+=(--socket="$(percent_decode "$socket")")
  else
    args+=(--host="$host" --port="$port" --protocol=TCP)
  fi
  if [[ -n $with_password ]]; then
    MYSQL_PWD=$(percent_decode "$password") load_schema "${args[@]}"
  else
    load_schema "${args[@]}"
  fi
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
    if ! load_schema -h127.0.0.1 -P"$db_port" -uroot "$db_name"; then
      sql -e "DROP DATABASE \`$db_name\`" || true
      echo "run.sh: loading the database failed; it was removed again" >&2
      exit 1
    fi
  elif ! load_schema -h127.0.0.1 -P"$db_port" -uroot "$db_name"; then
    echo "run.sh: loading db/schema.sql or db/defaults.sql into $db_name failed" >&2
    exit 1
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
elif ! load_schema_url "$(database_url)"; then
  echo "run.sh: loading db/schema.sql or db/defaults.sql into the DATABASE_URL database failed" >&2
  exit 1
fi

"$build/zenvaro-server" &
server_pid=$!
set +e
wait "$server_pid"
rc=$?
set -e
server_pid=
exit "$rc"
