#!/usr/bin/env bash
# Installs the Debian packages this project builds, tests, benchmarks and fuzzes with.
# Does nothing when they are all present; runs apt-get (after one `apt-get update`)
# only for the missing ones.
#
#   install-deps.sh [build|run|tests|bench|fuzz|cluster|all]...   (default: all)
#
# run = build plus the MariaDB server and client that scripts/run.sh starts.
# cluster = run and tests (the cluster test's driver builds with them) plus Galera,
# HAProxy and rsync for scripts/cluster.sh; it is not part of `all`, which is what the
# build and tests need.
#
# Package scripts are kept from starting system services (MariaDB, nginx): the
# project's servers run on ports and folders of their own.
set -euo pipefail

build_pkgs=(g++ cmake make pkg-config libboost1.81-dev libboost-context1.81-dev libmariadb-dev nlohmann-json3-dev
  libfmt-dev libutf8proc-dev libssl-dev libcrypt-dev)
# unicode-data: the test that checks the committed Unicode tables against the data files.
test_pkgs=(googletest libgtest-dev mariadb-server mariadb-client tzdata curl unicode-data)
bench_pkgs=(libbenchmark-dev wrk nginx-light)
fuzz_pkgs=(clang-19 libclang-rt-19-dev llvm-19)
cluster_pkgs=(galera-4 haproxy rsync curl)

groups=("$@")
[[ ${#groups[@]} -gt 0 ]] || groups=(all)
wanted=()
for g in "${groups[@]}"; do
  case $g in
    build) wanted+=("${build_pkgs[@]}") ;;
    run) wanted+=("${build_pkgs[@]}" mariadb-server mariadb-client) ;;
    tests) wanted+=("${test_pkgs[@]}") ;;
    bench) wanted+=("${bench_pkgs[@]}") ;;
    fuzz) wanted+=("${fuzz_pkgs[@]}") ;;
    cluster) wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}" "${cluster_pkgs[@]}") ;;
    all) wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}" "${bench_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
    *) echo "usage: $0 [build|run|tests|bench|fuzz|cluster|all]..." >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ $status == ii* ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps.sh: missing packages (${missing[*]}) and neither root nor sudo" >&2
    exit 1
  fi
fi

echo "Installing: ${missing[*]}"

# While installing, invoke-rc.d asks policy-rc.d whether to start services: answer
# "no" (101), unless the machine already has a policy of its own.
policy=/usr/sbin/policy-rc.d
placed_policy=0
restore_policy() {
  if [[ $placed_policy -eq 1 ]]; then
    "${as_root[@]}" rm -f -- "$policy"
  fi
}
trap restore_policy EXIT
if [[ ! -e $policy ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$policy" >/dev/null
  "${as_root[@]}" chmod 755 "$policy"
  placed_policy=1
fi

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"

# Where a service was started all the same (another policy, no invoke-rc.d), stop
# the system servers again: they are not used and would only take ports and memory.
if [[ " ${missing[*]} " == *" mariadb-server "* ]] && command -v service >/dev/null 2>&1; then
  "${as_root[@]}" service mariadb stop >/dev/null 2>&1 || true
fi
if [[ " ${missing[*]} " == *" nginx-light "* ]] && command -v service >/dev/null 2>&1; then
  "${as_root[@]}" service nginx stop >/dev/null 2>&1 || true
fi
if [[ " ${missing[*]} " == *" haproxy "* ]] && command -v service >/dev/null 2>&1; then
  "${as_root[@]}" service haproxy stop >/dev/null 2>&1 || true
fi
