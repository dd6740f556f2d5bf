#!/bin/sh
# Builds the fuzz targets of the core with clang and the sanitizers (in build-fuzz/) and runs
# each for a number of seconds.  A crash, a sanitizer report, an input slower than the time-out
# or one that passes the memory limit fails the run; the input is kept in build-fuzz/findings/.
#   tools/fuzz.sh [-t seconds] [-j parallel] [-u per-input time-out] [target ...]
# Targets are named without their "fuzz_" prefix (ubb, url, ...); none means all.
set -e
cd "$(dirname "$0")/.."
seconds=20
parallel=4
unit=10
while getopts t:j:u: opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    u) unit=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; the fuzz targets are not built" >&2
  exit 1
fi
cmake -S . -B build-fuzz -G Ninja -DWH_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)"

targets="$*"
[ -n "$targets" ] || targets=$(cd build-fuzz/fuzz && ls fuzz_* | sed 's/^fuzz_//')
mkdir -p build-fuzz/findings build-fuzz/logs
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

run_one() {
  t=$1
  mkdir -p "build-fuzz/corpus/$t"
  # New inputs go to build-fuzz/corpus; the seeds in the tree are only read.
  if "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="$unit" -rss_limit_mb=2048 \
      -max_len=16384 -print_final_stats=1 -dict=tests/fuzz/tags.dict \
      -artifact_prefix="build-fuzz/findings/$t-" "build-fuzz/corpus/$t" tests/fuzz/seeds \
      >"build-fuzz/logs/$t.log" 2>&1; then
    echo "fuzz $t: $(grep -E '^stat::number_of_executed_units' "build-fuzz/logs/$t.log" | awk '{print $2}') runs, nothing found"
  else
    echo "fuzz $t: FOUND a fault, see build-fuzz/logs/$t.log" >&2
    grep -E 'ERROR:|SUMMARY:|FUZZ_CHECK|ALARM|runtime error|out-of-memory|Test unit written' "build-fuzz/logs/$t.log" | head -8 >&2
    return 1
  fi
}

status=0
running=0
pids=""
for t in $targets; do
  run_one "$t" &
  pids="$pids $!"
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    for p in $pids; do wait "$p" || status=1; done
    pids=""
    running=0
  fi
done
for p in $pids; do wait "$p" || status=1; done
exit $status
