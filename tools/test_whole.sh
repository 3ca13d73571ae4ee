#!/usr/bin/env bash
# Runs every test program of a built test folder whole: all its tests in one process, in their
# order, as a calibration runs many projects in one. ctest runs each test in a process of its
# own, so what one test leaves in the process (a file plan, a cached file identity, a series
# list) never meets the next there; here it does.
# Usage: tools/test_whole.sh BUILD_FOLDER [JOBS] [REPEAT]
# Each program's output goes to BUILD_FOLDER/test-whole/<program>.log; one line per program
# says how it ended. Exits 1 when any program fails.
set -uo pipefail
build=$(cd "${1:?usage: test_whole.sh BUILD_FOLDER [JOBS] [REPEAT]}" && pwd) || exit 1
jobs=${2:-2}
repeat=${3:-1}
tests="$build/tests"
logs="$build/test-whole"
mkdir -p "$logs"
programs=$(find "$tests" -maxdepth 1 -name 'test_*' -type f -executable -printf '%f\n' | sort)
[ -n "$programs" ] || { echo "no test programs in $tests: build them first"; exit 1; }

# The environment ctest gives the tests (tests/CMakeLists.txt), and the sanitizers' of make test.
export OMP_WAIT_POLICY=passive ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
run_one() {
  local program=$1 start=$SECONDS
  # The tests find their fixtures from where ctest starts them.
  if (cd "$tests" && "./$program" --gtest_repeat="$repeat" >"$logs/$program.log" 2>&1); then
    echo "passed  $program ($((SECONDS - start)) s)"
  else
    echo "FAILED  $program ($((SECONDS - start)) s): $logs/$program.log"
    grep -E '^\[  FAILED  \] [^ ]+$' "$logs/$program.log" | sort -u | sed 's/^/        /'
    return 1
  fi
}
export -f run_one
export tests logs repeat
echo "$programs" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || exit 1
