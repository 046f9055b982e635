#!/usr/bin/env bash
# A three-node MariaDB Galera cluster on this machine, HAProxy in front of it and server
# instances on it, all kept under one folder (default .local/cluster) on 127.0.0.1.
#
#   cluster.sh start [dir]                  create (first time) and start the nodes and HAProxy
#   cluster.sh stop [dir]                   stop the server instances, HAProxy and the nodes
#   cluster.sh status [dir]                 what runs where; exit 0 when nodes and HAProxy run
#   cluster.sh servers N [--spread] [dir]   (re)start N server instances on the cluster
#   cluster.sh test [--seconds S] [dir]     the mixed load in three set-ups, then the invariants
#
# Nodes: each a mariadbd with wsrep_on, binlog_format=ROW and innodb_autoinc_lock_mode=2.
# The first start bootstraps node 1 (--wsrep-new-cluster); nodes 2 and 3 join it and copy
# its data by state transfer (rsync). Started as root, the nodes run as the `mysql` user:
# the rsync receiver of a joining node writes its data folder as the node's own user.
# A clean stop leaves the cluster restartable: the node that stopped last holds every
# commit (grastate.dat says safe_to_bootstrap: 1) and bootstraps the next start; after a
# crash the node with the highest recovered position does. The nodes are durable: each
# flushes its log at every commit and writes through the doublewrite buffer.
#
# HAProxy listens on one port and sends every connection to one writing node (node 1
# while it is up), and to the next node while that one is down. It checks the nodes by
# the MariaDB protocol (`option mysql-check`, as the password-less user haproxy_check,
# which may do nothing but log in). Connections stay on the node they were given; once
# the writing node is marked down, its sessions are closed so that clients reconnect.
#
# Server instances: the Release build of scripts/run.sh (build-release/), run from the
# repository root (so they share public/ and uploads/), instance i on port
# CLUSTER_SERVER_PORT + i - 1, all with the JWT_SECRET and ADMIN_INITIAL_PASSWORD kept in
# <dir>/secrets.env (mode 600, written at the first start; the password is shown then
# only). Their DATABASE_URL goes through HAProxy; with --spread instance i goes straight
# to node ((i - 1) mod 3) + 1 instead, so that several nodes take writes at once.
#
# Ports, chosen at the first start from CLUSTER_PORT (default 3320) and kept in
# <dir>/ports: HAProxy B, its statistics page B+9 (http://127.0.0.1:B+9/), node i B+i,
# its group communication B+10+i, incremental transfer B+20+i and rsync transfer B+30+i.
# CLUSTER_SERVER_PORT defaults to 8101. User root logs in over TCP from 127.0.0.1 without a
# password, as with scripts/mariadb.sh: loopback only.
#
# The database `rodevarivede` is created from db/schema.sql and db/defaults.sql when the
# cluster has none, and upgraded by the same two (idempotent) files at every start.
# Layout: <dir>/node{1,2,3}/{my.cnf,data,mysqld.sock,mysqld.pid,error.log},
# <dir>/haproxy.{cfg,pid}, <dir>/servers/<i>.{pid,port,log}, <dir>/test/ (the test's logs).
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
db_name=rodevarivede
nodes=(1 2 3)
build="build-release"
test_build="build-cluster-test"
galera_provider=${GALERA_PROVIDER:-/usr/lib/galera/libgalera_smm.so}

usage() {
  echo "usage: $0 start [dir] | stop [dir] | status [dir] | servers N [--spread] [dir] | test [--seconds S] [dir]" >&2
  exit 2
}

[[ $# -ge 1 ]] || usage
cmd=$1
shift
server_count=
spread=0
if [[ $cmd == servers ]]; then
  [[ ${1:-} =~ ^[0-9]+$ ]] || usage
  server_count=$1
  shift
  if [[ ${1:-} == --spread ]]; then
    spread=1
    shift
  fi
fi
test_seconds=60
if [[ $cmd == test && ${1:-} == --seconds ]]; then
  [[ ${2:-} =~ ^[0-9]+$ && ${2:-0} -ge 4 && ${2:-0} -le 3600 ]] || usage
  test_seconds=$2
  shift 2
fi
[[ $# -le 1 ]] || usage
case $cmd in start | stop | status | servers | test) ;; *) usage ;; esac

dir_arg=${1:-$root/.local/cluster}
if [[ $cmd == start ]]; then
  mkdir -p -- "$dir_arg"
elif [[ ! -d $dir_arg ]]; then
  echo "Cluster not set up ($dir_arg)"
  [[ $cmd == stop ]] && exit 0
  exit 3
fi
dir=$(cd -- "$dir_arg" && pwd)

as_root=0
[[ $(id -u) -eq 0 ]] && as_root=1

mariadbd_bin=${MARIADBD:-/usr/sbin/mariadbd}
[[ -x $mariadbd_bin ]] || mariadbd_bin=$(command -v mariadbd || true)

node_dir() { echo "$dir/node$1"; }

client() {  # node, client arguments...
  local n=$1
  shift
  mariadb --no-defaults --socket="$(node_dir "$n")/mysqld.sock" -uroot --batch --skip-column-names "$@"
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# --- ports ----------------------------------------------------------------------------

load_ports() {
  local file=$dir/ports
  if [[ ! -s $file ]]; then
    [[ $cmd == start ]] || { echo "cluster.sh: no ports chosen yet ($file); run start first" >&2; exit 1; }
    local base=${CLUSTER_PORT:-3320} p taken=()
    [[ $base =~ ^[0-9]+$ && $base -ge 1024 && $base -le 65000 ]] ||
      { echo "cluster.sh: CLUSTER_PORT must be a number from 1024 to 65000" >&2; exit 1; }
    for p in $base $((base + 9)) $((base + 1)) $((base + 2)) $((base + 3)) \
      $((base + 11)) $((base + 12)) $((base + 13)) $((base + 21)) $((base + 22)) $((base + 23)) \
      $((base + 31)) $((base + 32)) $((base + 33)); do
      port_in_use "$p" && taken+=("$p")
    done
    if [[ ${#taken[@]} -gt 0 ]]; then
      echo "cluster.sh: ports in use: ${taken[*]}; choose another base, e.g. CLUSTER_PORT=$((base + 100)) $0 start" >&2
      exit 1
    fi
    echo "base=$base" >"$file.tmp" && mv -- "$file.tmp" "$file"
  fi
  local base
  base=$(sed -n 's/^base=\([0-9]*\)$/\1/p' "$file")
  [[ -n $base ]] || { echo "cluster.sh: $file is damaged" >&2; exit 1; }
  haproxy_port=$base
  stats_port=$((base + 9))
}
node_port() { echo $((haproxy_port + $1)); }
gcomm_port() { echo $((haproxy_port + 10 + $1)); }
ist_port() { echo $((haproxy_port + 20 + $1)); }
sst_port() { echo $((haproxy_port + 30 + $1)); }

# --- nodes ----------------------------------------------------------------------------

# Pid of node $1 when it runs, else nothing.
node_pid() {
  local d pidfile pid
  d=$(node_dir "$1")
  pidfile=$d/mysqld.pid
  [[ -s $pidfile ]] || return 1
  pid=$(<"$pidfile")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  # Guard against a reused pid: the process must be a server on this node's options.
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--defaults-file=$d/my.cnf" || return 1
  echo "$pid"
}

write_node_config() {
  local n=$1 d peers="" m
  d=$(node_dir "$n")
  for m in "${nodes[@]}"; do peers+="${peers:+,}127.0.0.1:$(gcomm_port "$m")"; done
  # A joiner copies from another node than the writing node 1 when it can (the donor of
  # an rsync transfer takes no writes meanwhile); the trailing comma allows any donor.
  local donors
  case $n in 1) donors="node3,node2," ;; 2) donors="node3,node1," ;; *) donors="node2,node1," ;; esac
  {
    echo "# Written by scripts/cluster.sh; rewritten at every start."
    echo "[mysqld]"
    [[ $as_root -eq 1 ]] && echo "user=mysql"
    echo "datadir=$d/data"
    echo "socket=$d/mysqld.sock"
    echo "pid-file=$d/mysqld.pid"
    echo "log-error=$d/error.log"
    echo "bind-address=127.0.0.1"
    echo "port=$(node_port "$n")"
    echo "skip-name-resolve"
    echo "skip-log-bin"
    echo "max-connections=1000"
    echo "character-set-server=utf8mb4"
    echo "collation-server=utf8mb4_unicode_ci"
    echo "default-storage-engine=InnoDB"
    echo "innodb-buffer-pool-size=128M"
    echo "innodb-flush-log-at-trx-commit=1"
    echo "innodb-doublewrite=1"
    echo "binlog-format=ROW"
    echo "innodb-autoinc-lock-mode=2"
    echo "wsrep-on=ON"
    echo "wsrep-provider=$galera_provider"
    echo "wsrep-cluster-name=zenvaro"
    echo "wsrep-cluster-address=gcomm://$peers"
    echo "wsrep-node-name=node$n"
    echo "wsrep-node-address=127.0.0.1:$(gcomm_port "$n")"
    echo "wsrep-provider-options=\"gmcast.listen_addr=tcp://127.0.0.1:$(gcomm_port "$n");ist.recv_addr=127.0.0.1:$(ist_port "$n")\""
    echo "wsrep-sst-method=rsync"
    echo "wsrep-sst-receive-address=127.0.0.1:$(sst_port "$n")"
    echo "wsrep-sst-donor=$donors"
    echo "wsrep-slave-threads=4"
  } >"$d/my.cnf.tmp"
  mv -- "$d/my.cnf.tmp" "$d/my.cnf"
}

prepare_node() {
  local n=$1 d
  d=$(node_dir "$n")
  mkdir -p -- "$d"
  if [[ $as_root -eq 1 ]]; then
    chown mysql:mysql -- "$d"
    if ! runuser -u mysql -- test -w "$d"; then
      echo "cluster.sh: the mysql user cannot write $d; put the cluster in a folder it can reach" >&2
      exit 1
    fi
  fi
  write_node_config "$n"
  [[ -d $d/data/mysql ]] && return 0
  local tmp=$d/data.new user_opt=()
  [[ $as_root -eq 1 ]] && user_opt=(--user=mysql)
  rm -rf -- "$tmp"
  if ! mariadb-install-db --no-defaults --datadir="$tmp" "${user_opt[@]}" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
      >"$d/install.log" 2>&1; then
    echo "cluster.sh: mariadb-install-db failed for node $n, see $d/install.log" >&2
    tail -n 20 "$d/install.log" >&2 || true
    rm -rf -- "$tmp"
    exit 1
  fi
  mv -- "$tmp" "$d/data"
}

node_state() {  # node -> "Synced", "Donor/Desynced", ... or nothing
  client "$1" -e "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'WSREP_LOCAL_STATE_COMMENT'" 2>/dev/null
}

# Starts node $1 (bootstrapping a new cluster when $2 is 1) and waits until it is synced.
launch_node() {
  local n=$1 bootstrap=$2 d extra=()
  d=$(node_dir "$n")
  [[ $bootstrap -eq 1 ]] && extra=(--wsrep-new-cluster)
  rm -f -- "$d/mysqld.pid"
  setsid "$mariadbd_bin" --defaults-file="$d/my.cnf" "${extra[@]}" \
    </dev/null >>"$d/mysqld.out" 2>&1 9>&- &
  local pid=$! i state=
  # A joiner first receives a full copy; that may take a while on a large database.
  for ((i = 0; i < 6000; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null || true
      echo "cluster.sh: node $n failed to start, see $d/error.log" >&2
      tail -n 25 "$d/error.log" >&2 || true
      exit 1
    fi
    state=$(node_state "$n" || true)
    [[ $state == Synced ]] && return 0
    sleep 0.1
  done
  echo "cluster.sh: node $n not synced within 10 minutes (state '${state:-none}'), see $d/error.log" >&2
  exit 1
}

stop_node() {
  local n=$1 pid i
  pid=$(node_pid "$n") || return 0
  kill -CONT "$pid" 2>/dev/null || true
  kill -TERM "$pid"
  for ((i = 0; i < 1800; i++)); do
    kill -0 "$pid" 2>/dev/null || { echo "Node $n stopped"; return 0; }
    sleep 0.1
  done
  echo "cluster.sh: node $n ($pid) still shutting down after 180 s, see $(node_dir "$n")/error.log" >&2
  exit 1
}

grastate_value() {  # node key
  sed -n "s/^$2:[[:space:]]*//p" "$(node_dir "$1")/data/grastate.dat" 2>/dev/null | head -n 1
}

# The position a crashed node holds, from InnoDB (mariadbd --wsrep-recover).
recovered_seqno() {
  local n=$1 d log
  d=$(node_dir "$n")
  log=$d/recover.log
  rm -f -- "$log"
  [[ $as_root -eq 1 ]] && { touch -- "$log"; chown mysql:mysql -- "$log"; }
  "$mariadbd_bin" --defaults-file="$d/my.cnf" --wsrep-recover --log-error="$log" </dev/null >/dev/null 2>&1 || true
  sed -n 's/.*WSREP: Recovered position: [^:]*:\(-\{0,1\}[0-9]*\).*/\1/p' "$log" | tail -n 1
}

# The node to bootstrap the cluster from when no node runs.
bootstrap_node() {
  local n
  # Never started: node 1.
  if [[ ! -e $(node_dir 1)/data/grastate.dat ]]; then
    echo 1
    return
  fi
  for n in "${nodes[@]}"; do
    if [[ $(grastate_value "$n" safe_to_bootstrap) == 1 ]]; then
      echo "$n"
      return
    fi
  done
  # No clean last stop (a crash): the highest position wins.
  local best="" best_seqno=-2 seqno
  for n in "${nodes[@]}"; do
    [[ -e $(node_dir "$n")/data/grastate.dat ]] || continue
    seqno=$(grastate_value "$n" seqno)
    if [[ -z $seqno || $seqno == -1 ]]; then
      seqno=$(recovered_seqno "$n")
    fi
    [[ $seqno =~ ^-?[0-9]+$ ]] || continue
    if ((seqno > best_seqno)); then
      best=$n
      best_seqno=$seqno
    fi
  done
  [[ -n $best ]] || { echo "cluster.sh: no node can bootstrap the cluster (no readable position)" >&2; exit 1; }
  echo "cluster.sh: no node stopped cleanly last; bootstrapping node $best (position $best_seqno)" >&2
  sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 1/' "$(node_dir "$best")/data/grastate.dat"
  echo "$best"
}

# Users the cluster needs; created on the bootstrap node, replicated to the others.
grant_users() {
  client "$1" -e "CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
                  GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
                  CREATE USER IF NOT EXISTS 'haproxy_check'@'127.0.0.1';"
}

create_database() {
  local n=$1
  if [[ -n $(client "$n" -e "SHOW DATABASES LIKE '$db_name'") ]]; then
    # Both files are idempotent: an existing database gets what a newer schema adds.
    echo "Upgrading database $db_name (db/schema.sql, db/defaults.sql)"
    if ! { client "$n" "$db_name" <"$root/db/schema.sql" && client "$n" "$db_name" <"$root/db/defaults.sql"; }; then
      echo "cluster.sh: upgrading the database failed" >&2
      exit 1
    fi
    return 0
  fi
  echo "Creating database $db_name (db/schema.sql, db/defaults.sql)"
  client "$n" -e "CREATE DATABASE \`$db_name\` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
  if ! { client "$n" "$db_name" <"$root/db/schema.sql" && client "$n" "$db_name" <"$root/db/defaults.sql"; }; then
    client "$n" -e "DROP DATABASE \`$db_name\`" || true
    echo "cluster.sh: loading the database failed; it was removed again" >&2
    exit 1
  fi
}

# --- HAProxy --------------------------------------------------------------------------

haproxy_pid() {
  local pidfile=$dir/haproxy.pid pid
  [[ -s $pidfile ]] || return 1
  pid=$(head -n 1 "$pidfile")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$dir/haproxy.cfg" || return 1
  echo "$pid"
}

write_haproxy_config() {
  local n backup
  {
    echo "# Written by scripts/cluster.sh; rewritten at every start."
    echo "global"
    echo "  maxconn 4000"
    echo "defaults"
    echo "  mode tcp"
    echo "  timeout connect 2s"
    echo "  timeout check 2s"
    # Longer than the pool keeps a connection idle (10 minutes).
    echo "  timeout client 1h"
    echo "  timeout server 1h"
    echo "listen mariadb"
    echo "  bind 127.0.0.1:$haproxy_port"
    echo "  option mysql-check user haproxy_check post-41"
    # One writing node: every connection sticks to the node chosen first until it goes
    # down, and then to the next; a node coming back does not take writes back.
    # (A table of one entry with nopurge would never take the next node.)
    echo "  stick-table type ip size 16"
    echo "  stick on dst"
    echo "  default-server inter 1s rise 2 fall 2 on-marked-down shutdown-sessions"
    for n in "${nodes[@]}"; do
      backup=
      [[ $n -ne 1 ]] && backup=" backup"
      echo "  server node$n 127.0.0.1:$(node_port "$n") check$backup"
    done
    echo "listen stats"
    echo "  bind 127.0.0.1:$stats_port"
    echo "  mode http"
    echo "  timeout client 10s"
    echo "  stats enable"
    echo "  stats uri /"
  } >"$dir/haproxy.cfg.tmp"
  mv -- "$dir/haproxy.cfg.tmp" "$dir/haproxy.cfg"
}

start_haproxy() {
  haproxy_pid >/dev/null && return 0
  write_haproxy_config
  if ! haproxy -c -q -f "$dir/haproxy.cfg" >"$dir/haproxy.out" 2>&1; then
    cat "$dir/haproxy.out" >&2
    echo "cluster.sh: HAProxy refused its configuration ($dir/haproxy.cfg)" >&2
    exit 1
  fi
  rm -f -- "$dir/haproxy.pid"
  haproxy -D -f "$dir/haproxy.cfg" -p "$dir/haproxy.pid" >>"$dir/haproxy.out" 2>&1 9>&- || {
    cat "$dir/haproxy.out" >&2
    echo "cluster.sh: HAProxy failed to start" >&2
    exit 1
  }
  # Up once its first health checks passed and a login through it works.
  local i
  for ((i = 0; i < 100; i++)); do
    mariadb --no-defaults -h127.0.0.1 -P"$haproxy_port" -uroot -e 'SELECT 1' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "cluster.sh: no node answers through HAProxy on port $haproxy_port" >&2
  exit 1
}

stop_haproxy() {
  local pid i
  pid=$(haproxy_pid) || return 0
  kill -TERM "$pid"
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || { echo "HAProxy stopped"; return 0; }
    sleep 0.1
  done
  echo "cluster.sh: HAProxy ($pid) did not stop" >&2
  exit 1
}

# The node a new connection through HAProxy reaches now ("node2").
haproxy_writer() {
  mariadb --no-defaults -h127.0.0.1 -P"$haproxy_port" -uroot --batch --skip-column-names \
    --connect-timeout=2 -e 'SELECT @@wsrep_node_name' 2>/dev/null || true
}

# --- secrets and server instances ------------------------------------------------------

random_hex() { od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'; }
random_base64url() { head -c "$1" /dev/urandom | base64 -w0 | tr '+/' '-_' | tr -d '='; }

ensure_secrets() {
  local file=$dir/secrets.env
  [[ -s $file ]] && return 0
  local password
  password=$(random_base64url 18)
  (
    umask 077
    {
      echo "# Written by scripts/cluster.sh: shared by every server instance of this cluster."
      echo "JWT_SECRET=$(random_hex 32)"
      echo "ADMIN_INITIAL_PASSWORD=$password"
    } >"$file.tmp"
    mv -f -- "$file.tmp" "$file"
  )
  chmod 600 "$file"
  echo
  echo "  First administrator: user name admin, password $password"
  echo "  (kept in $file as ADMIN_INITIAL_PASSWORD; it is not shown again)"
  echo
}

secret() {  # name -> value from secrets.env
  sed -n "s/^$1=//p" "$dir/secrets.env" | head -n 1
}

server_pid() {  # instance
  local pidfile=$dir/servers/$1.pid pid
  [[ -s $pidfile ]] || return 1
  pid=$(<"$pidfile")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF -- "ZV_CLUSTER_DIR=$dir" || return 1
  echo "$pid"
}

server_instances() {  # numbers of the instances with a pid file, ascending
  local f
  for f in "$dir"/servers/*.pid; do
    [[ -e $f ]] || continue
    f=${f##*/}
    echo "${f%.pid}"
  done | sort -n
}

stop_servers() {
  local i pid pids=()
  for i in $(server_instances); do
    if pid=$(server_pid "$i"); then
      kill -TERM "$pid" 2>/dev/null || true
      pids+=("$i:$pid")
    fi
  done
  local entry k
  for entry in "${pids[@]}"; do
    i=${entry%%:*}
    pid=${entry#*:}
    for ((k = 0; k < 300; k++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "cluster.sh: server instance $i ($pid) did not stop within 30 s" >&2
    else
      echo "Server instance $i stopped"
    fi
  done
  rm -f -- "$dir"/servers/*.pid "$dir"/servers/*.port
}

health_ok() { [[ $(curl -s -o /dev/null --max-time 2 -w '%{http_code}' "http://127.0.0.1:$1/health" || true) == 200 ]]; }

start_servers() {
  local count=$1 base=${CLUSTER_SERVER_PORT:-8101}
  [[ $base =~ ^[0-9]+$ && $base -ge 1024 && $((base + count)) -le 65535 ]] ||
    { echo "cluster.sh: CLUSTER_SERVER_PORT must leave room for $count ports below 65536" >&2; exit 1; }
  stop_servers
  [[ $count -eq 0 ]] && return 0
  local i port taken=()
  for ((i = 1; i <= count; i++)); do
    port=$((base + i - 1))
    port_in_use "$port" && taken+=("$port")
  done
  if [[ ${#taken[@]} -gt 0 ]]; then
    echo "cluster.sh: ports in use: ${taken[*]}; choose others with CLUSTER_SERVER_PORT=..." >&2
    exit 1
  fi

  echo "Building the server (Release, $build/)"
  (cd -- "$root" &&
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENVARO_TESTS=OFF -DZENVARO_BENCH=OFF >/dev/null &&
    cmake --build "$build" --target zenvaro-server -j "${BUILD_JOBS:-$(nproc)}" >"$dir/servers/build.log" 2>&1) || {
    tail -n 30 "$dir/servers/build.log" >&2
    echo "cluster.sh: build failed, see $dir/servers/build.log" >&2
    exit 1
  }

  local jwt admin url node
  jwt=$(secret JWT_SECRET)
  admin=$(secret ADMIN_INITIAL_PASSWORD)
  for ((i = 1; i <= count; i++)); do
    port=$((base + i - 1))
    if [[ $spread -eq 1 ]]; then
      node=$(((i - 1) % ${#nodes[@]} + 1))
      url="mysql://root@127.0.0.1:$(node_port "$node")/$db_name"
      echo "node $node" >"$dir/servers/$i.target"
    else
      url="mysql://root@127.0.0.1:$haproxy_port/$db_name"
      echo "HAProxy" >"$dir/servers/$i.target"
    fi
    (cd -- "$root" && exec env ZV_CLUSTER_DIR="$dir" DATABASE_URL="$url" PORT="$port" JWT_SECRET="$jwt" \
      ADMIN_INITIAL_PASSWORD="$admin" NO_COLOR=1 setsid "$root/$build/zenvaro-server") \
      </dev/null >"$dir/servers/$i.log" 2>&1 9>&- &
    echo $! >"$dir/servers/$i.pid"
    echo "$port" >"$dir/servers/$i.port"
  done
  local k
  for ((i = 1; i <= count; i++)); do
    port=$(<"$dir/servers/$i.port")
    for ((k = 0; k < 300; k++)); do
      health_ok "$port" && break
      # (Until the exec the process is still the starting shell: alive is enough here.)
      if ! kill -0 "$(<"$dir/servers/$i.pid")" 2>/dev/null; then
        tail -n 20 "$dir/servers/$i.log" >&2
        echo "cluster.sh: server instance $i exited, see $dir/servers/$i.log" >&2
        exit 1
      fi
      sleep 0.1
    done
    health_ok "$port" || { echo "cluster.sh: server instance $i does not answer on port $port" >&2; exit 1; }
  done
}

# --- the cluster test ---------------------------------------------------------------------

node_url() { echo "mysql://root@127.0.0.1:$(node_port "$1")/$db_name"; }
node_urls() {  # nodes... -> URL,URL,...
  local n out=""
  for n in "$@"; do out+="${out:+,}$(node_url "$n")"; done
  echo "$out"
}

# One run of the mixed load (tests/cluster/cluster_load.cpp) on the running instances,
# checked on the nodes given; its output goes to <dir>/test/<name>.log as well.
run_load() {  # name, nodes to check...
  local name=$1
  shift
  local ports="" i
  for i in $(server_instances); do ports+="${ports:+,}$(<"$dir/servers/$i.port")"; done
  "$root/$test_build/tests/cluster/cluster_load" mixed --servers "$ports" --db "$(node_urls "$@")" \
    --secrets "$dir/secrets.env" --clients "${CLUSTER_TEST_CLIENTS:-8}" --seconds "$test_seconds" \
    --drugs "${CLUSTER_TEST_DRUGS:-120}" 2>&1 | tee "$dir/test/$name.log"
  local rc=${PIPESTATUS[0]}
  for i in $(server_instances); do cp -- "$dir/servers/$i.log" "$dir/test/$name-server$i.log" 2>/dev/null || true; done
  return "$rc"
}

do_test() {
  local n
  for n in "${nodes[@]}"; do
    [[ $(node_state "$n" || true) == Synced ]] || { echo "cluster.sh: node $n is not synced; run $0 start first" >&2; exit 1; }
  done
  haproxy_pid >/dev/null || { echo "cluster.sh: HAProxy is not running; run $0 start first" >&2; exit 1; }
  ensure_secrets
  mkdir -p -- "$dir/test" "$dir/servers"
  echo "Building the load driver and the checker (Release, $test_build/)"
  (cd -- "$root" &&
    cmake -S . -B "$test_build" -DCMAKE_BUILD_TYPE=Release -DZENVARO_TESTS=ON -DZENVARO_BENCH=OFF >/dev/null &&
    cmake --build "$test_build" --target cluster_load cluster_check -j "${BUILD_JOBS:-$(nproc)}" >"$dir/test/build.log" 2>&1) || {
    tail -n 30 "$dir/test/build.log" >&2
    echo "cluster.sh: build failed, see $dir/test/build.log" >&2
    exit 1
  }
  local results=() rc

  echo
  echo "=== 1. two instances through HAProxy: one writing node, $test_seconds s"
  spread=0
  start_servers 2
  rc=0; run_load one-writer "${nodes[@]}" || rc=$?
  results+=("one writing node: $([[ $rc -eq 0 ]] && echo PASS || echo FAIL)")

  echo
  echo "=== 2. each instance on its own node: two writing nodes, $test_seconds s"
  spread=1
  start_servers 2
  rc=0; run_load two-writers "${nodes[@]}" || rc=$?
  results+=("two writing nodes: $([[ $rc -eq 0 ]] && echo PASS || echo FAIL)")

  echo
  spread=0
  start_servers 2
  local writer
  writer=$(haproxy_writer)
  writer=${writer#node}
  [[ $writer =~ ^[123]$ ]] || { echo "cluster.sh: no writing node behind HAProxy" >&2; exit 1; }
  local others=()
  for n in "${nodes[@]}"; do [[ $n -ne $writer ]] && others+=("$n"); done
  echo "=== 3. failover: through HAProxy, node $writer (the writing node) killed after $((test_seconds / 2)) s of $test_seconds s"
  run_load failover "${others[@]}" &
  local load_pid=$!
  sleep $((test_seconds / 2))
  local pid next="" t0 k
  pid=$(node_pid "$writer") && kill -KILL "$pid"
  t0=$(date +%s.%N)
  echo "--- node $writer killed at $(date +%T)"
  for ((k = 0; k < 300; k++)); do
    next=$(haproxy_writer)
    [[ -n $next && $next != "node$writer" ]] && break
    sleep 0.1
  done
  echo "--- HAProxy sends new connections to ${next:-no node} $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s after the kill"
  rc=0; wait "$load_pid" || rc=$?
  echo "--- node $writer rejoins the cluster"
  while node_pid "$writer" >/dev/null; do sleep 0.2; done
  launch_node "$writer" 0
  echo "--- the invariants on all three nodes"
  local rc2=0
  "$root/$test_build/tests/cluster/cluster_check" "$(node_urls "${nodes[@]}")" 2>&1 | tee "$dir/test/after-failover.log" ||
    rc2=$?
  results+=("failover: $([[ $rc -eq 0 && $rc2 -eq 0 ]] && echo PASS || echo FAIL)")

  echo
  echo "=== Summary (logs in $dir/test/)"
  local line failed=0
  for line in "${results[@]}"; do
    echo "  $line"
    [[ $line == *FAIL ]] && failed=1
  done
  print_status || true
  return "$failed"
}

# --- commands ---------------------------------------------------------------------------

print_status() {
  local n pid state size running=0 writer
  for n in "${nodes[@]}"; do
    if pid=$(node_pid "$n"); then
      state=$(node_state "$n" || true)
      size=$(client "$n" -e "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'WSREP_CLUSTER_SIZE'" 2>/dev/null || true)
      printf 'Node %s      running on 127.0.0.1:%s  %s, cluster size %s (pid %s)\n' "$n" "$(node_port "$n")" \
        "${state:-not answering}" "${size:-?}" "$pid"
      [[ $state == Synced ]] && running=$((running + 1))
    else
      printf 'Node %s      not running (port %s)\n' "$n" "$(node_port "$n")"
    fi
  done
  local haproxy_up=0
  if haproxy_pid >/dev/null; then
    haproxy_up=1
    writer=$(haproxy_writer)
    printf 'HAProxy     running on 127.0.0.1:%s  writing node: %s; statistics http://127.0.0.1:%s/\n' \
      "$haproxy_port" "${writer:-none up}" "$stats_port"
  else
    printf 'HAProxy     not running (port %s)\n' "$haproxy_port"
  fi
  local i port target
  for i in $(server_instances); do
    port=$(<"$dir/servers/$i.port")
    target=$(cat "$dir/servers/$i.target" 2>/dev/null || echo "?")
    if server_pid "$i" >/dev/null; then
      if health_ok "$port"; then state=answering; else state="not answering"; fi
      printf 'Server %-4s running on http://127.0.0.1:%s  %s, database through %s\n' "$i" "$port" "$state" "$target"
    else
      printf 'Server %-4s not running (port %s)\n' "$i" "$port"
    fi
  done
  [[ $running -gt 0 && $haproxy_up -eq 1 ]]
}

do_start() {
  "$root/scripts/install-deps.sh" cluster
  [[ -n $mariadbd_bin ]] || mariadbd_bin=$(command -v mariadbd || echo /usr/sbin/mariadbd)
  load_ports
  local n running=()
  for n in "${nodes[@]}"; do
    prepare_node "$n"
    node_pid "$n" >/dev/null && running+=("$n")
  done
  local first
  if [[ ${#running[@]} -eq 0 ]]; then
    first=$(bootstrap_node)
    echo "Starting node $first (bootstraps the cluster)"
    launch_node "$first" 1
    grant_users "$first"
  else
    first=${running[0]}
  fi
  for n in "${nodes[@]}"; do
    node_pid "$n" >/dev/null && continue
    echo "Starting node $n (joins the cluster)"
    launch_node "$n" 0
  done
  create_database "$first"
  start_haproxy
  ensure_secrets
  print_status || true
}

do_stop() {
  [[ -s $dir/ports ]] || { echo "Cluster not set up ($dir)"; return 0; }
  load_ports
  stop_servers
  stop_haproxy
  # Node 1 last: it then bootstraps the next start and is HAProxy's first choice again.
  local n
  for ((n = ${#nodes[@]}; n >= 1; n--)); do stop_node "$n"; done
}

# One command at a time per folder.
exec 9>"$dir/.lock"
flock 9

case $cmd in
  start) do_start ;;
  stop) do_stop ;;
  status)
    [[ -s $dir/ports ]] || { echo "Cluster not set up ($dir)"; exit 3; }
    load_ports
    print_status || exit 3
    ;;
  servers)
    load_ports
    mkdir -p -- "$dir/servers"
    if ! haproxy_pid >/dev/null; then
      echo "cluster.sh: the cluster is not running; run $0 start first" >&2
      exit 1
    fi
    ensure_secrets
    start_servers "$server_count"
    print_status || true
    ;;
  test)
    load_ports
    do_test
    ;;
esac
