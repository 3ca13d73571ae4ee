#!/usr/bin/env bash
# Runs every test program of a built test folder whole: its tests in few processes, many tests
# each, in their order, as a calibration runs many projects in one. A process of its own per test
# (ctest's way) lets what one test leaves in the process (a file plan, a cached file identity, a
# series list) never meet the next; here it does. A large program is cut into shards of about
# SHARD tests (GoogleTest's own sharding: every test runs in exactly one shard), so that the shards
# run side by side and a two-core machine is not left waiting on one long process.
# Usage: tools/test_whole.sh BUILD_FOLDER [JOBS] [REPEAT]
# Each shard's output goes to BUILD_FOLDER/test-whole/<program>.<shard>.log; one line per shard
# says how it ended, and a last line how many tests ran. Exits 1 when any shard fails.
set -uo pipefail
build=$(cd "${1:?usage: test_whole.sh BUILD_FOLDER [JOBS] [REPEAT]}" && pwd) || exit 1
jobs=${2:-2}
repeat=${3:-1}
shard_size=${SHARD:-60}
# A shard that hangs fails instead of holding CI to its end.
shard_seconds=${SHARD_SECONDS:-1800}
tests="$build/tests"
logs="$build/test-whole"
rm -rf "$logs"
mkdir -p "$logs"
programs=$(find "$tests" -maxdepth 1 -name 'test_*' -type f -executable -printf '%f\n' | sort)
[ -n "$programs" ] || { echo "no test programs in $tests: build them first"; exit 1; }

# The environment ctest gives the tests (tests/CMakeLists.txt), and the sanitizers' of make test.
export OMP_WAIT_POLICY=passive ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

# One line per shard, "count program shard shards", the largest programs first so that their shards
# start before the small programs fill the gaps.
shards=""
for program in $programs; do
  count=$(cd "$tests" && "./$program" --gtest_list_tests | grep -c '^  ')
  [ "$count" -gt 0 ] || continue
  parts=$(( (count + shard_size - 1) / shard_size ))
  for ((k = 0; k < parts; k++)); do
    shards+="$count $program $k $parts"$'\n'
  done
done
shards=$(printf '%s' "$shards" | sort -k1,1nr -k2,2 -k3,3n)

run_one() {
  local program=$2 shard=$3 parts=$4 start=$SECONDS
  local log="$logs/$program.$shard.log"
  # The tests find their fixtures from where ctest starts them.
  if (cd "$tests" && GTEST_TOTAL_SHARDS=$parts GTEST_SHARD_INDEX=$shard \
        timeout "$shard_seconds" "./$program" --gtest_repeat="$repeat" >"$log" 2>&1); then
    echo "passed  $program $((shard + 1))/$parts ($((SECONDS - start)) s)"
  else
    echo "FAILED  $program $((shard + 1))/$parts ($((SECONDS - start)) s): $log"
    grep -E '^\[  FAILED  \] [^ ]+$' "$log" | sort -u | sed 's/^/        /'
    # A shard that died in a test names no failed test: the last one it started is the one.
    grep -q '^\[  FAILED  \]' "$log" || grep -E '^\[ RUN      \]' "$log" | tail -n 1 | sed 's/^/        died in /'
    return 1
  fi
}
export -f run_one
export tests logs repeat shard_seconds
status=0
printf '%s\n' "$shards" | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _ || status=1
ran=$(cat "$logs"/*.log | sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' |
      awk '{s += $1} END {print s + 0}')
echo "$ran tests ran in $(printf '%s\n' "$shards" | grep -c .) processes"
exit $status
