#!/usr/bin/env bash
# qm520 on several controllers as a bench uses it, under the emulator runner: update --all and
# verify --all over several controllers, one of them faulty (its row and the worst exit status);
# wait and update --each with the controller unplugged and plugged in by the runner (SIGUSR2).
# Usage: many_controllers_test.sh QM520-EMU QM520
set -u
runner=$1
qm520=$2
# The shipped image's size, as the passes count it.
image_bytes=$(stat -c %s "$(dirname "$qm520")/QM520I2.iic")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The row of instance $1 in the summary table of file $2.
row() { awk -v at="$1" '$1 == at' "$2"; }

# --- update --all: three controllers, the second reads one byte back wrong ------------------
"$runner" --controllers 3 --faulty-controller 1 --corrupt-eeprom 3 -- "$qm520" update --all \
  >"$work/all.out" 2>"$work/all.err"
status=$?
[ $status -eq 5 ] || fail "update --all with a mismatch exited $status, not 5: $(cat "$work/all.out" "$work/all.err")"
[ "$(head -n 1 "$work/all.out" | tr -s ' ')" = "instance bus/port result cause" ] \
  || fail "summary header: $(head -n 1 "$work/all.out")"
[ "$(wc -l <"$work/all.out")" -eq 4 ] || fail "not one row per controller: $(cat "$work/all.out")"
for instance in 0 2; do
  row $instance "$work/all.out" | grep -q "^$instance *001/$((instance + 1)) *ok *verified$" \
    || fail "row $instance: $(row $instance "$work/all.out")"
done
row 1 "$work/all.out" | grep -q "^1 *001/2 *mismatch *the read-back differs at byte 3 (0x0003)$" \
  || fail "the faulty controller's row: $(row 1 "$work/all.out")"
# One progress line per controller per pass, led by the controller; its messages too. The
# faulty one's write stops at the read-back before the boot marker, which stays unwritten.
for instance in 0 2; do
  grep -q "^$instance bus 001 port $((instance + 1)): Done writing\.\.\. 100% $image_bytes/$image_bytes bytes$" "$work/all.err" \
    || fail "no write progress of instance $instance: $(cat "$work/all.err")"
done
grep -q "^1 bus 001 port 2: Writing to device\.\.\. 100% $image_bytes/$image_bytes bytes (stopped)$" "$work/all.err" \
  || fail "no stopped write progress of instance 1: $(cat "$work/all.err")"
grep -q "^1 bus 001 port 2: qm520: update: the EEPROM of instance 1 differs from" "$work/all.err" \
  || fail "the faulty controller's message is not led by it: $(cat "$work/all.err")"

# On a terminal (script(1) gives one) the rows stand one under the other and are redrawn in
# place, each with the bar and percentage its controller's own qm520 reports.
if command -v script >/dev/null; then
  script -qec "$runner --controllers 2 -- $qm520 update --all" "$work/tty.log" >/dev/null 2>&1
  status=$?
  [ $status -eq 0 ] || fail "update --all on a terminal exited $status"
  # The log as the screen shows it: each redraw ends where the cursor goes back down.
  sed 's/\x1b\[[0-9]*B\r/\n/g' "$work/tty.log" | tr -d '\r' >"$work/tty.rows"
  for instance in 0 1; do
    up=$((2 - instance))
    grep -qF "$(printf '\033[%dA\033[K%d bus 001 port %d: Done writing... [##############################] 100%% %d/%d bytes' \
      $up $instance $((instance + 1)) "$image_bytes" "$image_bytes")" "$work/tty.rows" || fail "no redrawn row $instance on the terminal: $(cat -v "$work/tty.log")"
  done
fi

# --- the worst status wins: an unplug (1) among good ones; --json gives the list ------------
"$runner" --controllers 3 --faulty-controller 2 --unplug-after 7 -- "$qm520" update --all --json \
  >"$work/unplug.json" 2>"$work/unplug.err"
status=$?
[ $status -eq 1 ] || fail "update --all with an unplug exited $status, not 1: $(cat "$work/unplug.err")"
python3 - "$work/unplug.json" <<'PY' || fail "the list of outcomes: $(cat "$work/unplug.json")"
import json, sys
outcomes = json.load(open(sys.argv[1]))
assert [o["instance"] for o in outcomes] == [0, 1, 2], outcomes
assert [o["port_path"] for o in outcomes] == ["1", "2", "3"], outcomes
assert [o["exit_status"] for o in outcomes] == [0, 0, 1], outcomes
assert [o["result"] for o in outcomes] == ["ok", "ok", "failed"], outcomes
assert all(o["report"]["verified"] for o in outcomes[:2]), outcomes
assert outcomes[2]["report"]["verified"] is False, outcomes
assert outcomes[2]["report"]["outcome"] == "gone", outcomes
assert "went away" in outcomes[2]["cause"], outcomes
PY

# --- a controller that another program holds (its lock) fails its own row only ---------------
"$runner" --controllers 3 -- bash -c '
  flock "$UMOCKDEV_DIR/dev/bus/usb/001/003" sleep 5 & holder=$!
  while flock -n "$UMOCKDEV_DIR/dev/bus/usb/001/003" true; do sleep 0.02; done  # until the holder has it
  "$1" --usb-timeout 300 update --all; echo $? >"$2/busy.status"
  kill $holder' sh "$qm520" "$work" >"$work/busy.out" 2>"$work/busy.err"
[ "$(cat "$work/busy.status")" = 1 ] || fail "update --all with one controller held exited $(cat "$work/busy.status")"
row 1 "$work/busy.out" | grep -q "^1 *001/2 *failed *instance 1 is busy: .*Nothing was sent\.$" \
  || fail "the held controller's row: $(cat "$work/busy.out")"
[ "$(grep -c ' ok  *verified$' "$work/busy.out")" -eq 2 ] || fail "the others were not updated: $(cat "$work/busy.out")"

# --- the caller of --all killed mid-way: the updates are not taken down with it --------------
# A well-formed image of about 16 KiB, so that the updates are still writing when it is killed.
head -c 8 "$(dirname "$qm520")/QM520I2.iic" >"$work/big.iic"
for record in $(seq 0 15); do
  address=$((record * 1023))
  printf "\\x03\\xff\\x$(printf %02x $((address >> 8)))\\x$(printf %02x $((address & 255)))" >>"$work/big.iic"
  head -c 1023 /dev/urandom >>"$work/big.iic"
done
printf '\x80\x01\xe6\x00\x00' >>"$work/big.iic"
"$runner" --controllers 2 -- bash -c '
  "$1" update --all --image "$2/big.iic" >/dev/null 2>"$2/killed.err" & caller=$!
  for _ in $(seq 400); do [ "$(grep -c "Vend_Ax loaded" "$2/killed.err")" -ge 2 ] && break; sleep 0.02; done
  kill -KILL $caller
  grep -q "Device Verified" "$2/killed.err" && echo "too late" >"$2/killed.late"
  # Each update holds its controller to its end.
  for node in 002 003; do
    for _ in $(seq 600); do flock -n "$UMOCKDEV_DIR/dev/bus/usb/001/$node" true && break; sleep 0.05; done
  done
  "$1" verify --all --image "$2/big.iic"' sh "$qm520" "$work" >"$work/killed.out" 2>/dev/null
status=$?
[ ! -f "$work/killed.late" ] || fail "the caller was killed only after the updates had ended"
[ $status -eq 0 ] || fail "after the caller was killed, verify --all exited $status: $(cat "$work/killed.out")"
[ "$(grep -c ' ok  *verified$' "$work/killed.out")" -eq 2 ] || fail "after the kill: $(cat "$work/killed.out")"

# --- Ctrl-C (SIGINT to the caller) reaches every update; the summary still comes ---------------
"$runner" --controllers 2 -- bash -c '
  "$1" update --all --image "$2/big.iic" >"$2/int.out" 2>"$2/int.err" & caller=$!
  for _ in $(seq 400); do [ "$(grep -c "Vend_Ax loaded" "$2/int.err")" -ge 2 ] && break; sleep 0.02; done
  kill -INT $caller
  wait $caller; echo $? >"$2/int.status"' sh "$qm520" "$work" 2>/dev/null
[ "$(cat "$work/int.status")" = 1 ] || fail "an interrupted update --all exited $(cat "$work/int.status")"
for instance in 0 1; do
  row $instance "$work/int.out" | grep -q "^$instance *001/$((instance + 1)) *interrupted *interrupted: its EEPROM may be half-written$" \
    || fail "interrupted row $instance: $(cat "$work/int.out")"
done
grep -q "^qm520: update interrupted at instances 0, 1: their EEPROMs may be half-written; leave them plugged in and run qm520 update --all again (or qm520 -d 0 update for one)$" \
  "$work/int.err" || fail "no advice that names update --all after the interrupted rows: $(cat "$work/int.err")"

# --- verify --all reads back what update --all wrote, in the same runner ---------------------
"$runner" --controllers 4 -- sh -c '"$1" update --all >/dev/null 2>&1 && "$1" verify --all' sh "$qm520" \
  >"$work/verify.out" 2>"$work/verify.err"
status=$?
[ $status -eq 0 ] || fail "verify --all after update --all exited $status: $(cat "$work/verify.out" "$work/verify.err")"
[ "$(grep -c ' ok  *verified$' "$work/verify.out")" -eq 4 ] || fail "verify --all: $(cat "$work/verify.out")"

# --- usage and an empty bus --------------------------------------------------------------------
"$runner" -- "$qm520" -d 1 update --all 2>"$work/usage.err"
[ $? -eq 2 ] || fail "--all with -d is not exit 2"
grep -q "^qm520: --all and -d/--device exclude each other" "$work/usage.err" || fail "usage: $(cat "$work/usage.err")"
"$runner" -- "$qm520" update --all --each 2>"$work/usage2.err"
[ $? -eq 2 ] || fail "--all with --each is not exit 2"
"$runner" -- env QM520_USB_IDS=ffff:fffe "$qm520" update --all 2>"$work/none.err"
[ $? -eq 3 ] || fail "--all with nothing attached is not exit 3"
grep -q "^qm520: no controller attached" "$work/none.err" || fail "nothing attached: $(cat "$work/none.err")"

# --- wait: at once when one is attached; after an unplug, only when it is plugged back in -----
"$runner" -- sh -c '
  "$1" wait >"$2/at-once.out" 2>"$2/at-once.err" || exit 11
  kill -USR2 $PPID
  while [ -e "$UMOCKDEV_DIR/dev/bus/usb/001/002" ]; do sleep 0.05; done
  "$1" wait --within 0.3 2>"$2/timeout.err"; echo $? >"$2/timeout.status"
  "$1" wait --json >"$2/waited.json" 2>"$2/waited.err" & waiter=$!
  sleep 0.5
  kill -0 $waiter 2>/dev/null && echo waiting >"$2/still-waiting"
  kill -USR2 $PPID
  wait $waiter' sh "$qm520" "$work" 2>/dev/null
status=$?
[ $status -eq 0 ] || fail "the wait run exited $status: $(cat "$work"/*.err 2>/dev/null)"
[ "$(cat "$work/at-once.out")" = "0  bus 001 port 1  04b4:8613  /dev/bus/usb/001/002" ] \
  || fail "wait with a controller attached: $(cat "$work/at-once.out")"
[ ! -s "$work/at-once.err" ] || fail "wait said (hotplug events expected): $(cat "$work/at-once.err")"
[ "$(cat "$work/timeout.status")" = 3 ] || fail "wait --within with nothing attached exited $(cat "$work/timeout.status")"
grep -q "^qm520: no controller was attached within 0.3 s$" "$work/timeout.err" || fail "timeout: $(cat "$work/timeout.err")"
[ -f "$work/still-waiting" ] || fail "wait returned before the controller was plugged back in"
grep -q '"command":"wait".*"node":"/dev/bus/usb/001/002".*"port_path":"1"' "$work/waited.json" \
  || fail "wait --json after the replug: $(cat "$work/waited.json")"

# --- update --each: two controllers in turn, then Ctrl-C; the counts -------------------------
each_run() {  # $1: runner options, $2: qm520 options; the loop's output goes to $work/each.{out,err,status}
  # Nothing of an earlier run may pass for this one's; a step that gives up ends the loop too
  # (each.step says which), so that no update --each outlives the run.
  rm -f "$work"/each.*
  # shellcheck disable=SC2086
  "$runner" $1 -- bash -c '
    "$1" update --each $3 >"$2/each.out" 2>"$2/each.err" & loop=$!
    trap "kill -KILL $loop 2>/dev/null" EXIT
    await() {
      for _ in $(seq 1200); do [ "$(grep -c -- "$2" "$1")" -ge "$3" ] && return 0; sleep 0.05; done
      echo "no \"$2\" (${3}th) within 60 s" >"$4/each.step"; exit 12
    }
    await "$2/each.err" "unplug the controller at bus 001 port 1" 1 "$2"
    kill -USR2 $PPID
    # Plugged back in only once the loop has seen it go: a replug before that would be missed.
    await "$2/each.err" "waiting for a controller" 2 "$2"
    kill -USR2 $PPID
    await "$2/each.err" "unplug the controller at bus 001 port 1" 2 "$2"
    kill -USR2 $PPID
    await "$2/each.err" "waiting for a controller" 3 "$2"
    kill -INT $loop
    wait $loop; echo $? >"$2/each.status"' sh "$qm520" "$work" "${2:-}" 2>/dev/null
  [ ! -f "$work/each.step" ] || fail "update --each $2 with runner options '$1': $(cat "$work/each.step"): $(cat "$work/each.err")"
}
each_run ""
[ "$(cat "$work/each.status" 2>/dev/null)" = 0 ] || fail "update --each exited $(cat "$work/each.status" 2>/dev/null): $(cat "$work/each.err")"
[ "$(sed -n 1,2p "$work/each.out")" = "1  bus 001 port 1  ok  verified
2  bus 001 port 1  ok  verified" ] || fail "update --each lines: $(cat "$work/each.out")"
[ "$(tail -n 1 "$work/each.out")" = "updated 2, failed 0 (2 in all)" ] || fail "update --each counts: $(cat "$work/each.out")"
[ "$(grep -c "Done writing" "$work/each.err")" -eq 2 ] || fail "update --each progress: $(cat "$work/each.err")"
# Every update fails: counted as such, and the loop's status is the worst of them.
each_run "--corrupt-eeprom 3"
[ "$(cat "$work/each.status" 2>/dev/null)" = 5 ] || fail "update --each with mismatches exited $(cat "$work/each.status" 2>/dev/null)"
[ "$(tail -n 1 "$work/each.out")" = "updated 0, failed 2 (2 in all)" ] || fail "update --each failure counts: $(cat "$work/each.out")"
grep -q "^1  bus 001 port 1  mismatch  " "$work/each.out" || fail "update --each failure line: $(cat "$work/each.out")"
# --json: an object per controller, then the counts.
each_run "" "--json"
[ "$(cat "$work/each.status" 2>/dev/null)" = 0 ] || fail "update --each --json exited $(cat "$work/each.status" 2>/dev/null)"
python3 - "$work/each.out" <<'PY' || fail "update --each --json: $(cat "$work/each.out")"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
assert len(lines) == 3, lines
assert [o["result"] for o in lines[:2]] == ["ok", "ok"], lines
assert all(o["report"]["verified"] and o["port_path"] == "1" for o in lines[:2]), lines
assert lines[2] == {"command": "update", "each": True, "updated": 2, "failed": 0}, lines
PY

[ $failures -eq 0 ] || exit 1
echo "many controllers: all checks passed"
