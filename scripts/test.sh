#!/usr/bin/env bash
# The test command: installs what is missing, builds everything in build/
# (RelWithDebInfo), runs every CTest program (they share one private MariaDB that
# CTest starts and stops), then fuzzes every parser of outside input for 90 s in all
# (fuzz/run.sh; a release gets `fuzz/run.sh --each 600`).
# Exits non-zero when anything fails.
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd -- "$root"
jobs=$(nproc)
build=$root/build

scripts/install-deps.sh

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENVARO_TESTS=ON -DZENVARO_BENCH=ON
cmake --build "$build" -j "$jobs"

set +e
ctest --test-dir "$build" --output-on-failure -j "$jobs" 2>&1 | tee "$build/ctest.log"
ctest_rc=${PIPESTATUS[0]}
set -e

# Whatever CTest said, the fuzzing still runs; both decide the exit code.
fuzz_rc=0
fuzz_jobs=$((jobs < 3 ? jobs : 3))
FUZZ_BUILD_DIR=$build/fuzz fuzz/run.sh --total 90 --jobs "$fuzz_jobs" || fuzz_rc=$?

summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$build/ctest.log" | tail -n 1 || true)
total=$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$summary")
failed=$(sed -nE 's/.* ([0-9]+) tests? failed out of.*/\1/p' <<<"$summary")
if [[ -z $total || $total -eq 0 ]]; then
  echo "test.sh: CTest ran no test" >&2
  ctest_rc=1
  total=0
  failed=0
fi
passed=$((total - failed))
if [[ $fuzz_rc -eq 0 ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "CTest: $summary; fuzz run: $([[ $fuzz_rc -eq 0 ]] && echo passed || echo failed)"
echo "test.sh: $passed passed, $failed failed"
[[ $ctest_rc -eq 0 && $fuzz_rc -eq 0 ]]
