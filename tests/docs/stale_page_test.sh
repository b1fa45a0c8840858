#!/usr/bin/env bash
# The examples' runner on a page that went stale: it must fail, and name each stale example,
# the prompt without a mark, the table that runs into a paragraph, the broken link and the
# abridged block without its reason, and nothing else.
#   stale_page_test.sh RUNNER BUILD_DIR
set -u
runner=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAIL: $*"; cat "$out"; exit 1; }

python3 "$runner" --build "$build" --source "$here" "$here/fixtures/stale_page.md" >"$out" 2>&1
status=$?
[ $status -eq 1 ] || fail "the runner exited $status on a stale page, not 1"
grep -q '^fixtures/stale_page.md:15: \$ qm520 qurey$' "$out" || fail "the stale stderr example is not named"
grep -q '^+qm520: qurey is not a command of qm520; did you mean query?' "$out" || fail "no difference shown"
grep -q '^fixtures/stale_page.md:23: \$ qm520 query$' "$out" || fail "the stale example under the emulator is not named"
grep -q '^+Firmware Version: 1.3$' "$out" || fail "the emulator's options were not used"
grep -q 'fixtures/stale_page.md:30: a block with "\$ " prompts is neither' "$out" || fail "the unmarked prompt is not named"
grep -q 'fixtures/stale_page.md:35: the table above runs straight into this line' "$out" || fail "the table into a paragraph is not named"
grep -q 'fixtures/stale_page.md:37: the link #nowhere leads to no heading' "$out" || fail "the broken link is not named"
grep -q 'fixtures/stale_page.md:43: an abridged block without its reason' "$out" || fail "the abridged block without a reason is not named"
grep -q '^3 checked blocks, 6 problems$' "$out" || fail "other problems than the six, or blocks left out"
grep -q 'echo fresh' "$out" && fail "the fresh example was reported"
echo "the runner fails a stale page and names each of its six problems"
