#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzzing run of every parser,
# then the Windows build for both architectures with its tests under Wine.
# The terminal gets one line per stage, compiler warnings, the output of failing tests and the
# count; the full output of every stage goes to the log file named at the start.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
log="$top/build/test.log"
mkdir -p "$top/build"
: >"$log"
echo "Full log: $log"
passed=0
failed=0
output=$(mktemp)
trap 'rm -f "$output"' EXIT

# Ends the script after a failed stage, with the count so far.
give_up() {
  echo "$passed passed, $failed failed (full log: $log)"
  exit 1
}

# Runs one stage: its output goes to the log (and to $output for the caller); when it fails,
# the end of its output is shown, progress lines left out, and the script ends.
stage() {
  local title=$1
  shift
  echo "== $title"
  echo "== $title" >>"$log"
  local status=0
  "$@" >"$output" 2>&1 || status=$?
  cat "$output" >>"$log"
  if [ "$status" -ne 0 ]; then
    echo "FAILED (exit status $status): $*"
    grep -Ev '^\[ *[0-9]+%\]' "$output" | tail -n 60
    failed=$((failed + 1))
    give_up
  fi
}

# A build stage: as a stage, then every compiler warning it printed.
build() {
  stage "$@"
  grep -E ': warning:' "$output" || true
}

# Runs one build's tests. Passing tests are counted; a failing one shows its own output and the
# summary, and the script ends.
run_tests() {
  local title=$1 dir=$2
  echo "== $title"
  echo "== $title" >>"$log"
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" >"$output" 2>&1 || status=$?
  cat "$output" >>"$log"
  local total failures
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$output")
  failures=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$output")
  if [ "$status" -eq 0 ] && [ -n "$total" ] && [ "${failures:-1}" -eq 0 ]; then
    passed=$((passed + total))
    echo "$total passed"
    return
  fi
  # A test's status line, then (for a failure) its output up to the next status line; the
  # summary from its count on.
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+:/ { show = ($0 !~ / Passed /); if (show) print; next }
    /^ +Start +[0-9]+:/ { next }
    /tests passed, .* tests failed out of/ { show = 1 }
    show { print }
  ' "$output"
  if [ -n "$total" ]; then
    passed=$((passed + total - ${failures:-0}))
    failed=$((failed + ${failures:-0}))
  fi
  [ "$failed" -gt 0 ] || failed=1
  give_up
}

# The packages' stage installs them on this machine: CI does it (CI=true), elsewhere only when
# asked for (QM520_TEST_PACKAGE=1), so that it never removes a developer's own install or
# meets another run on a shared machine.
test_package=false
if [ "${CI:-}" = true ] || [ "${QM520_TEST_PACKAGE:-}" = 1 ]; then
  test_package=true
fi

stage "set up (installs what is missing)" "$top/tools/setup.sh"
# An install left by an interrupted run would stand in for the build tree's libraries.
if $test_package; then
  stage "remove the packages a previous run left installed" "$top/tools/test-package.sh" --remove-only
fi

build "build" env BUILD_DIR="$top/build" "$top/tools/build.sh"
run_tests "test" "$top/build"

build "build under AddressSanitizer and UndefinedBehaviorSanitizer" \
  env BUILD_DIR="$top/build-sanitize" "$top/tools/build.sh" -DQM520_SANITIZE=ON
run_tests "test under AddressSanitizer and UndefinedBehaviorSanitizer" "$top/build-sanitize"

stage "fuzz every parser of outside input briefly (20 s each)" bash -c '
  cmake -S "$1" -B "$1/build-fuzz" -DQM520_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DQM520_BUILD_UPDATER=OFF -DQM520_BUILD_TESTS=OFF >/dev/null
  "$1/tools/fuzz.sh" "$1/build-fuzz" 20' fuzz "$top"
grep -E '^[A-Za-z0-9_]+: Done [0-9]+ runs' "$output" || true

build "cross-build for Windows, i686 and x86_64 (installs what is missing)" \
  env BUILD_DIR="$top/build-windows" "$top/tools/build-windows.sh"
run_tests "test the i686 build under Wine" "$top/build-windows/i686"
run_tests "test the x86_64 build under Wine" "$top/build-windows/x86_64"

if $test_package; then
  stage "Debian packages: make, lintian, install with apt, run the installed programs, purge" \
    "$top/tools/test-package.sh" "$top/build"
  tail -n 1 "$output"
else
  echo "== Debian packages: not tried (CI=true or QM520_TEST_PACKAGE=1 installs them on this machine)"
fi

echo "$passed passed, 0 failed"
