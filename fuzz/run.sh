#!/usr/bin/env bash
# Builds the JSON reader fuzz target with clang (libFuzzer, ASan with leak checks,
# UBSan) and runs it for a bounded time.
#
#   fuzz/run.sh [seconds]        (default 60)
#
# Build folder: $FUZZ_BUILD_DIR, default build-fuzz/ in the repository. New inputs
# found while fuzzing go to <build>/corpus (the seeds in fuzz/corpus/ stay as they
# are); a crashing, leaking or hanging input is saved under <build>/artifacts/ and
# the script exits non-zero.
set -euo pipefail

seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "usage: $0 [seconds]" >&2; exit 2; }

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
mkdir -p -- "$build/corpus" "$build/artifacts"
build=$(cd -- "$build" && pwd)

cxx=${FUZZ_CXX:-}
if [[ -z $cxx ]]; then
  for c in clang++ clang++-14; do
    if command -v "$c" >/dev/null 2>&1; then cxx=$c; break; fi
  done
fi
[[ -n $cxx ]] || { echo "fuzz/run.sh: clang++ not found (scripts/install-deps.sh fuzz)" >&2; exit 1; }

sources=("$root/fuzz/json_reader_fuzz.cpp" "$root/src/json/reader.cpp" "$root/src/util/text.cpp")
headers=("$root/src/json/reader.hpp" "$root/src/util/text.hpp" "$root/src/util/describe.hpp")
bin=$build/json_reader_fuzz

stale=0
[[ -x $bin ]] || stale=1
for f in "${sources[@]}" "${headers[@]}" "${BASH_SOURCE[0]}"; do
  [[ $stale -eq 1 || $f -nt $bin ]] && stale=1
done
if [[ $stale -eq 1 ]]; then
  echo "Building $bin with $cxx"
  "$cxx" -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -fno-omit-frame-pointer -I "$root/src" "${sources[@]}" -lutf8proc -lfmt -o "$bin.tmp"
  mv -- "$bin.tmp" "$bin"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "Fuzzing the JSON reader for ${seconds} s"
# libFuzzer stops itself after max_total_time; the outer limit only guards a fuzzer
# that does not come back at all.
set +e
timeout --signal=KILL $((seconds + 120)) "$bin" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -detect_leaks=1 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$root/fuzz/corpus" >"$build/fuzz.log" 2>&1
rc=$?
set -e
if [[ $rc -ne 0 ]]; then
  grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$build/fuzz.log" | tail -n 60 >&2
  echo "fuzz/run.sh: the fuzzer failed (exit $rc); log $build/fuzz.log, inputs under $build/artifacts/" >&2
  exit 1
fi
grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/fuzz.log" || true
echo "fuzz: no crash, leak or hang in ${seconds} s"
