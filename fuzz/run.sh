#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan with leak checks, UBSan, libstdc++
# assertions) and runs each for a bounded time.
#
#   fuzz/run.sh [--each S | --total S] [--jobs N] [target...]
#   fuzz/run.sh --list
#
#   --each S    every target fuzzes S seconds (default 60; before a release: 600)
#   --total S   S seconds of fuzzing shared evenly by the targets run (CI: --total 90)
#   --jobs N    run up to N targets side by side (default 1), each for its own time
#   target      names as listed by --list (default: all of them)
#
# Adding a target: one file fuzz/<name>_fuzz.cpp defining LLVMFuzzerTestOneInput, whose
# first lines list the sources it is linked with (besides itself, paths from the
# repository root) and, if it needs them, libraries and libFuzzer flags:
#
#   // fuzz-sources: src/http/query_reader.cpp src/http/url.cpp
#   // fuzz-link: -lutf8proc -lfmt
#   // fuzz-options: -max_len=4096
#
# Its seeds go to fuzz/corpus/<name>/ (one input per file), an optional dictionary to
# fuzz/<name>.dict. Nothing in this script names a target. fuzz/fuzz_support.hpp holds
# shared helpers: a broken property calls fuzz::fail, which aborts, and counts as a crash.
# Sources are compiled with -I src -I fuzz and FUZZ_SOURCE_DIR (the repository root).
#
# Build folder: $FUZZ_BUILD_DIR, default build-fuzz/ in the repository: obj/ holds the
# objects of all targets; <name>/ the program, build.log, fuzz.log, the inputs found
# (corpus/; the seeds stay as they are) and artifacts/, where a crashing, leaking,
# hanging or property-breaking input is left. Any such finding makes the script exit
# non-zero. Reproduce one with <build>/<name>/<name>_fuzz <build>/<name>/artifacts/crash-...
# The compiler is $FUZZ_CXX, or the first clang++ found that reads <expected>.
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
self=$root/fuzz/run.sh

usage() {
  sed -n '5,11p' "$self" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

each=60
total=
jobs=1
list=0
names=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --each) [[ $# -ge 2 ]] || usage; each=$2; total=; shift 2 ;;
    --total) [[ $# -ge 2 ]] || usage; total=$2; shift 2 ;;
    --jobs) [[ $# -ge 2 ]] || usage; jobs=$2; shift 2 ;;
    --list) list=1; shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) names+=("$1"); shift ;;
  esac
done
for n in "$each" "$jobs" ${total:+"$total"}; do
  [[ $n =~ ^[0-9]+$ && $n -gt 0 ]] || usage
done

all=()
for f in "$root"/fuzz/*_fuzz.cpp; do
  [[ -e $f ]] || continue
  b=${f##*/}
  all+=("${b%_fuzz.cpp}")
done
if [[ $list -eq 1 ]]; then
  printf '%s\n' "${all[@]}"
  exit 0
fi
if [[ ${#names[@]} -eq 0 ]]; then
  names=("${all[@]}")
else
  for n in "${names[@]}"; do
    [[ -f $root/fuzz/${n}_fuzz.cpp ]] || { echo "fuzz/run.sh: no target '$n' (fuzz/run.sh --list)" >&2; exit 2; }
  done
fi
[[ ${#names[@]} -gt 0 ]] || { echo "fuzz/run.sh: no fuzz/*_fuzz.cpp" >&2; exit 1; }

seconds=$each
if [[ -n $total ]]; then
  seconds=$((total / ${#names[@]}))
  [[ $seconds -gt 0 ]] || seconds=1
fi

cxx=${FUZZ_CXX:-}
if [[ -z $cxx ]]; then
  # The sources use <expected> and other C++23 parts of libstdc++ that older clang cannot read.
  for c in clang++-19 clang++-18 clang++-17 clang++; do
    command -v "$c" >/dev/null 2>&1 || continue
    if printf '#include <expected>\nstd::expected<int, int> x;\n' |
      "$c" -std=c++2b -fsyntax-only -x c++ - >/dev/null 2>&1; then
      cxx=$c
      break
    fi
  done
fi
[[ -n $cxx ]] || { echo "fuzz/run.sh: no clang++ that reads <expected> (scripts/install-deps.sh fuzz)" >&2; exit 1; }

build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
mkdir -p -- "$build"
build=$(cd -- "$build" && pwd)

cxxflags=(-std=c++2b -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
  -fno-sanitize-recover=undefined -D_GLIBCXX_ASSERTIONS -Wall -Wextra -Wno-missing-field-initializers
  -I "$root/src" -I "$root/fuzz" "-DFUZZ_SOURCE_DIR=\"$root\"")
ldflags=(-fsanitize=fuzzer,address,undefined)

# The values of one header key of a target, joined.
header() {
  sed -n "1,40s#^// $2:##p" "$root/fuzz/$1_fuzz.cpp" | tr '\n' ' '
}

# True when `target` is missing or older than anything its depfile names.
stale() {
  local target=$1 dep=$2 f
  [[ -e $target && -e $dep ]] || return 0
  while read -r f; do
    [[ -z $f ]] && continue
    [[ $f -nt $target ]] && return 0
  done < <(sed -e '1s/^[^:]*://' -e 's/\\$//' "$dep" | tr -s ' \t' '\n\n')
  return 1
}

# Objects are shared by the targets (they are all built alike) and rebuilt when a file
# their depfile names changes; a lock keeps two targets from building one object at once.
objdir=$build/obj
mkdir -p -- "$objdir"
objstamp="$cxx ${cxxflags[*]}"
if [[ ! -f $objdir/flags || $(<"$objdir/flags") != "$objstamp" ]]; then
  rm -f -- "$objdir"/*.o "$objdir"/*.d
  printf '%s' "$objstamp" >"$objdir/flags"
fi

# Compiles the objects that changed and links <build>/<name>/<name>_fuzz.
build_target() {
  local name=$1 dir=$build/$1 src obj dep flat
  local sources link
  read -r -a sources <<<"$(header "$name" fuzz-sources)"
  read -r -a link <<<"$(header "$name" fuzz-link)"
  sources=("fuzz/${name}_fuzz.cpp" "${sources[@]}")
  local objs=()
  for src in "${sources[@]}"; do
    [[ -f $root/$src ]] || { echo "fuzz/run.sh: $name: no source $src" >&2; return 1; }
    flat=${src//\//_}
    obj=$objdir/${flat%.cpp}.o
    dep=${obj%.o}.d
    objs+=("$obj")
    (
      flock 9
      if stale "$obj" "$dep"; then
        echo "compiling $src"
        "$cxx" "${cxxflags[@]}" -MMD -MF "$dep.tmp" -c "$root/$src" -o "$obj.tmp" || exit 1
        mv -- "$obj.tmp" "$obj"
        mv -- "$dep.tmp" "$dep"
      fi
    ) 9>"$obj.lock" || return 1
  done
  local bin=$dir/${name}_fuzz relink=0
  local stamp="${ldflags[*]} ${link[*]} ${objs[*]}"
  [[ -x $bin && -f $dir/link && $(<"$dir/link") == "$stamp" ]] || relink=1
  for obj in "${objs[@]}"; do
    [[ $obj -nt $bin ]] && relink=1
  done
  if [[ $relink -eq 1 ]]; then
    echo "linking $bin"
    "$cxx" "${ldflags[@]}" "${objs[@]}" "${link[@]}" -o "$bin.tmp" || return 1
    mv -- "$bin.tmp" "$bin"
    printf '%s' "$stamp" >"$dir/link"
  fi
}

# Stack traces need a symbolizer; clang's own version first.
symbolizer=
for s in "llvm-symbolizer-${cxx##*-}" llvm-symbolizer; do
  if command -v "$s" >/dev/null 2>&1; then symbolizer=$(command -v "$s"); break; fi
done
sanitizer_common=${symbolizer:+:external_symbolizer_path=$symbolizer}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:allocator_may_return_null=0$sanitizer_common}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1$sanitizer_common}

# Builds and fuzzes one target; its outcome goes to <build>/<name>/result.
run_target() {
  local name=$1 dir=$build/$1
  mkdir -p -- "$dir/corpus" "$dir/artifacts"
  rm -f -- "$dir/result"
  if ! build_target "$name" >"$dir/build.log" 2>&1; then
    echo "build failed; see $dir/build.log" >"$dir/result"
    return 1
  fi
  local seeds=$root/fuzz/corpus/$name options dict=()
  mkdir -p -- "$seeds"
  read -r -a options <<<"$(header "$name" fuzz-options)"
  [[ -f $root/fuzz/$name.dict ]] && dict=(-dict="$root/fuzz/$name.dict")
  local rc=0
  # libFuzzer stops itself after max_total_time; the outer limit only guards a fuzzer
  # that does not come back at all.
  timeout --signal=KILL $((seconds + 300)) "$dir/${name}_fuzz" \
    -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 "${options[@]}" "${dict[@]}" \
    -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" "$seeds" >"$dir/fuzz.log" 2>&1 || rc=$?
  if [[ $rc -ne 0 ]]; then
    echo "FAILED (exit $rc); log $dir/fuzz.log, input under $dir/artifacts/" >"$dir/result"
    return 1
  fi
  local runs
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$dir/fuzz.log" | tail -n 1)
  echo "ok: ${runs:-?} inputs in ${seconds} s" >"$dir/result"
}

echo "fuzz: ${#names[@]} target(s), ${seconds} s each, ${jobs} at a time, with $cxx; build folder $build"
running=0
for name in "${names[@]}"; do
  if [[ $running -ge $jobs ]]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait || true

failed=0
for name in "${names[@]}"; do
  dir=$build/$name
  result=$(cat "$dir/result" 2>/dev/null || echo "no result")
  printf '  %-14s %s\n' "$name" "$result"
  if [[ $result != ok:* ]]; then
    failed=$((failed + 1))
    if [[ -f $dir/fuzz.log && $result == FAILED* ]]; then
      grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED|RELOAD)' "$dir/fuzz.log" | tail -n 40 | sed 's/^/    /' >&2
    elif [[ -f $dir/build.log ]]; then
      tail -n 40 "$dir/build.log" | sed 's/^/    /' >&2
    fi
  fi
done
if [[ $failed -ne 0 ]]; then
  echo "fuzz/run.sh: $failed of ${#names[@]} target(s) failed" >&2
  exit 1
fi
echo "fuzz: no crash, leak, hang or broken property in ${#names[@]} target(s)"
