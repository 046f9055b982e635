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
