#!/usr/bin/env bash
# Private MariaDB server kept under one folder, bound to 127.0.0.1.
#
#   mariadb.sh start [--fast] <dir> [port]   create (first time) and start; prints the port
#   mariadb.sh stop <dir>                    clean shutdown, waits for it
#   mariadb.sh status <dir>                  exit 0 and print the port when running
#
# The server is durable by default: InnoDB flushes its log at every commit and writes
# through the doublewrite buffer, so a crash or power cut loses no committed sale and
# tears no page. --fast (for throw-away servers: tests) flushes the log about once a
# second, skips the doublewrite buffer and never syncs a file to disk (so that a table
# is made in milliseconds); a crash can then lose the last second of commits, and a
# crash of the machine anything, and leave torn pages. Either mode starts on a data
# folder made by the other.
#
# Layout: <dir>/data, <dir>/tmp, <dir>/mysqld.sock, <dir>/mysqld.pid, <dir>/error.log,
# <dir>/port. The temporary folder is the server's own: a server that starts removes
# every "#sql*" file in its temporary folder, which in a shared /tmp are the files of the
# other servers' running queries.
# User root may log in over TCP from 127.0.0.1 without a password: loopback only.
set -euo pipefail

usage() {
  echo "usage: $0 start [--fast] <dir> [port] | stop <dir> | status <dir>" >&2
  exit 2
}

[[ $# -ge 1 ]] || usage
cmd=$1
shift
fast=0
if [[ $cmd == start && ${1:-} == --fast ]]; then
  fast=1
  shift
fi
[[ $# -ge 1 ]] || usage
set -- "$cmd" "$@"
if [[ $cmd == start ]]; then
  mkdir -p -- "$2"
elif [[ ! -d $2 ]]; then
  echo "MariaDB not running ($2)"
  [[ $cmd == status ]] && exit 3
  exit 0
fi
dir=$(cd -- "$2" && pwd)
port_arg=${3:-}

data=$dir/data
tmpdir=$dir/tmp
sock=$dir/mysqld.sock
pidfile=$dir/mysqld.pid
errlog=$dir/error.log
portfile=$dir/port

mariadbd_bin=${MARIADBD:-/usr/sbin/mariadbd}
[[ -x $mariadbd_bin ]] || mariadbd_bin=$(command -v mariadbd || true)
[[ -n $mariadbd_bin ]] || { echo "mariadb.sh: mariadbd not found" >&2; exit 1; }

user_opt=()
if [[ $(id -u) -eq 0 ]]; then
  user_opt=(--user=root)
fi

if [[ $fast -eq 1 ]]; then
  durability_opt=(--innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 --innodb-flush-method=nosync
    --sync-frm=0)
else
  durability_opt=(--innodb-flush-log-at-trx-commit=1 --innodb-doublewrite=1)
fi

client() {
  mariadb --no-defaults --socket="$sock" -uroot --batch --skip-column-names "$@"
}

# Pid of our server when it runs, else nothing.
server_pid() {
  [[ -s $pidfile ]] || return 1
  local pid
  pid=$(<"$pidfile")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  # Guard against a reused pid: the process must be a server on our data folder.
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--datadir=$data" || return 1
  echo "$pid"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

pick_port() {
  if [[ -s $portfile ]]; then
    local old
    old=$(<"$portfile")
    if [[ $old =~ ^[0-9]+$ ]] && ! port_in_use "$old"; then
      echo "$old"
      return
    fi
  fi
  local p i
  # Below the kernel's ephemeral range (32768 and up), where a client connection's own
  # port could take the address without listening on it.
  for ((i = 0; i < 200; i++)); do
    p=$((20000 + RANDOM % 12000))
    if ! port_in_use "$p"; then
      echo "$p"
      return
    fi
  done
  echo "mariadb.sh: no free port found" >&2
  exit 1
}

install_data() {
  [[ -d $data/mysql ]] && return 0
  local tmp=$dir/data.new
  rm -rf -- "$tmp"
  if ! mariadb-install-db --no-defaults --datadir="$tmp" "${user_opt[@]}" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
      >"$dir/install.log" 2>&1; then
    echo "mariadb.sh: mariadb-install-db failed, see $dir/install.log" >&2
    tail -n 20 "$dir/install.log" >&2 || true
    rm -rf -- "$tmp"
    exit 1
  fi
  mv -- "$tmp" "$data"
}

# Starts mariadbd on $1 and waits until it answers on its socket.
# Returns 1 when the server exits early (port taken, for example).
launch() {
  local port=$1
  rm -f -- "$pidfile"
  mkdir -p -- "$tmpdir"
  setsid "$mariadbd_bin" --no-defaults "${user_opt[@]}" \
    --datadir="$data" --tmpdir="$tmpdir" --socket="$sock" --pid-file="$pidfile" --log-error="$errlog" \
    --bind-address=127.0.0.1 --port="$port" \
    --skip-name-resolve --skip-log-bin --max-connections=1000 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --innodb-buffer-pool-size=128M \
    "${durability_opt[@]}" \
    </dev/null >>"$dir/mysqld.out" 2>&1 9>&- &
  local pid=$! i
  for ((i = 0; i < 600; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null || true
      return 1
    fi
    if client -e 'SELECT 1' >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "mariadb.sh: server did not answer within 60 s, see $errlog" >&2
  kill -TERM "$pid" 2>/dev/null || true
  exit 1
}

# root over TCP from 127.0.0.1 (with --skip-name-resolve, 'localhost' covers the socket only).
grant_root() {
  client -e "CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
             GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;"
}

# A server already running, perhaps started with --fast, when a durable one is asked
# for: the log flush and the table definitions' sync are set at once; the doublewrite
# buffer and the files' sync need a restart.
make_durable() {
  local settings flush doublewrite method
  settings=$(client -e 'SELECT @@GLOBAL.innodb_flush_log_at_trx_commit, @@GLOBAL.innodb_doublewrite,
                               @@GLOBAL.innodb_flush_method') || return 0
  read -r flush doublewrite method <<<"$settings"
  if [[ $flush != 1 ]]; then
    client -e 'SET GLOBAL innodb_flush_log_at_trx_commit = 1' ||
      echo "mariadb.sh: could not make the running server flush at every commit" >&2
  fi
  client -e 'SET GLOBAL sync_frm = 1' 2>/dev/null || true
  if [[ $doublewrite != 1 || $method == nosync ]]; then
    echo "mariadb.sh: the running server was started with --fast: it writes no doublewrite buffer and" \
      "syncs no file; stop it ($0 stop $dir) and start it again to make it durable" >&2
  fi
}

do_start() {
  local pid port
  if pid=$(server_pid); then
    port=$(<"$portfile")
    [[ -n $port_arg && $port_arg != "$port" ]] &&
      echo "mariadb.sh: already running on port $port (asked for $port_arg)" >&2
    if [[ $fast -eq 0 ]]; then make_durable; fi
    echo "MariaDB running on 127.0.0.1:$port (socket $sock)"
    return 0
  fi
  install_data
  local attempt
  for ((attempt = 0; attempt < 5; attempt++)); do
    port=${port_arg:-$(pick_port)}
    if launch "$port"; then
      grant_root
      echo "$port" >"$portfile.tmp" && mv -- "$portfile.tmp" "$portfile"
      if ! mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot -e 'SELECT 1' >/dev/null; then
        echo "mariadb.sh: server runs but root cannot log in over TCP" >&2
        exit 1
      fi
      echo "MariaDB running on 127.0.0.1:$port (socket $sock)"
      return 0
    fi
    # The server died while starting: a taken port is worth another try, on another port.
    rm -f -- "$portfile"
    if [[ -n $port_arg ]] || ! tail -n 30 "$errlog" 2>/dev/null | grep -qi 'address already in use'; then
      echo "mariadb.sh: server failed to start, see $errlog" >&2
      tail -n 20 "$errlog" >&2 || true
      exit 1
    fi
  done
  echo "mariadb.sh: server failed to start, see $errlog" >&2
  exit 1
}

do_stop() {
  local pid
  if ! pid=$(server_pid); then
    echo "MariaDB not running ($dir)"
    return 0
  fi
  kill -CONT "$pid" 2>/dev/null || true  # a stopped (SIGSTOP) server would never see the TERM
  kill -TERM "$pid"
  local i
  for ((i = 0; i < 1200; i++)); do
    kill -0 "$pid" 2>/dev/null || { echo "MariaDB stopped ($dir)"; return 0; }
    sleep 0.1
  done
  echo "mariadb.sh: server $pid still shutting down after 120 s, see $errlog" >&2
  exit 1
}

do_status() {
  if server_pid >/dev/null; then
    echo "MariaDB running on 127.0.0.1:$(<"$portfile") (socket $sock)"
    return 0
  fi
  echo "MariaDB not running ($dir)"
  return 3
}

# One start/stop at a time per folder.
exec 9>"$dir/.lock"
flock 9

case $cmd in
  start) do_start ;;
  stop) do_stop ;;
  status) do_status ;;
  *) usage ;;
esac
