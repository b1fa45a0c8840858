#!/usr/bin/env bash
# A user other than the one who started qm520-emu, as a lab meets one: the runner is root's, the
# user's programs run as nobody (setpriv keeps the environment, the runner's preload included).
#
#   other_user_test.sh RUNNER QM520 PYTHON LAB_HOST CASE
#
# Without the udev rule (the node root:root 0664, as on a real bus):
#   query    qm520 query: exit 6, the two lines that name the node and the fix
#   list     qm520 list: the row says "no access", then the fix; --json says so too
#   python   the Python package raises NoAccessError, a PermissionError
#   c        a C host: each call fails as for an absent controller, the driver says once why
#   replug   a node opened to all is served; unplugged and plugged in again, it comes back
#            closed as a new node does, and is refused
# With the node opened to all (0666, as the rule grants), a caller of this user killed in its
# exchange, then:
#   shared   three loops of this user's qm520 echo at once, with the mark file this user made in
#            the emulated bus's folder (writable by all, as /run/lock is), which every user uses
#   owner    a loop of the runner's user, on that mark of another user's
#   private  root's private file in place of the mark, which this user may not open nor make
#            anew: three loops of this user's (each program says once why it keeps no mark)
#            and one of the runner's user at once
#   long     the same private file, one long-running Python program of this user
# Each command gets its own reply.
# Exit 77 (skipped) with the reason where the test cannot run: not root, no setpriv or nobody.
set -u
skip() {
  echo "SKIP: $*"
  exit 77
}
as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

if [ "${1:-}" != --inside ]; then
  runner=$1 qm520=$2 case=$5
  [ "$(id -u)" -eq 0 ] || skip "only root can start the emulator as one user and its programs as another"
  command -v setpriv >/dev/null || skip "setpriv (util-linux) is not installed"
  id nobody >/dev/null 2>&1 && getent group nogroup >/dev/null || skip "no user nobody or group nogroup"
  "${as_other[@]}" test -x "$qm520" || skip "nobody cannot run $qm520 (a folder on its path is closed to other users)"
  case $case in
    query | list | python | c | replug) faults=() ;;
    # The killed caller drains before its exchange (it keeps no mark, or the mark it makes starts
    # set): when nothing waits, its first two bulk IN transfers are those reads (one on each IN
    # pipe), so the third is its own.
    shared | owner | private | long) faults=(--timeout bulk-in --fault-count 3) ;;
    *) echo "unknown case $case"; exit 2 ;;
  esac
  # Root's folder, which nobody may read and write: the loops write their lines here as root.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$runner" "${faults[@]}" -- bash "$0" --inside "$work" "$@"
  exit $?
fi

work=$2 qm520=$4 python=$5 host=$6 case=$7
. "$(dirname "$0")/lab.sh"
# Whatever fails, nothing started here outlives the test.
trap 'kill $(jobs -p) 2>/dev/null; wait' EXIT
node=$UMOCKDEV_DIR/dev/bus/usb/001/002
mark=$(lab_mark_file)
fix_line="qm520: the udev rule 60-qm520-usb.rules grants the logged-in user access: install it (the Debian package does; else copy packaging/60-qm520-usb.rules or <prefix>/lib/udev/rules.d/60-qm520-usb.rules into /etc/udev/rules.d/), run 'sudo udevadm control --reload' and plug the controller in again"
unusable_line="qm520 driver: cannot use the reply mark file $mark (Permission denied); each exchange first drops what waits on the controller's reply pipe instead (slower, replies stay in order)"
# The Python package as this user, the sanitizer's runtime first where the build has one.
python_as_other() {
  LD_PRELOAD="${QMUSB_TEST_PRELOAD:+$QMUSB_TEST_PRELOAD:}${LD_PRELOAD:-}" "${as_other[@]}" "$python" "$@"
}
# check_said ERRFILE COUNT: the file holds the mark's line COUNT times, and nothing else.
check_said() {
  local said more
  said=$(grep -cxF "$unusable_line" "$1")  # (0 lines: grep fails, its count stands)
  [ "$said" -eq "$2" ] || fail "$(basename "$1"): the mark's line $said times, not $2: $(cat "$1")"
  more=$(grep -vxF "$unusable_line" "$1")
  [ -z "$more" ] || fail "$(basename "$1") said more: $more"
}

case $case in
  query)
    "${as_other[@]}" "$qm520" query >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 6 ] || fail "qm520 query exited $status, not 6: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "qm520 query printed: $(cat "$work/out")"
    printf '%s\n' "qm520: no access to the controller at instance 0: this user may not open its device node /dev/bus/usb/001/002; nothing was sent" \
      "$fix_line" >"$work/expected"
    diff "$work/expected" "$work/err" >"$work/diff" || fail "qm520 query said otherwise: $(cat "$work/diff")"
    ;;
  list)
    "${as_other[@]}" "$qm520" list >"$work/out" 2>"$work/err" || fail "qm520 list exited $?: $(cat "$work/err")"
    [ "$(cat "$work/out")" = "0  bus 001 port 1  04b4:8613  no access (this user may not open /dev/bus/usb/001/002)" ] \
      || fail "qm520 list printed: $(cat "$work/out")"
    [ "$(cat "$work/err")" = "qm520: no access to 1 controller: ${fix_line#qm520: }" ] \
      || fail "qm520 list said: $(cat "$work/err")"
    "${as_other[@]}" "$qm520" list --json >"$work/json" 2>/dev/null || fail "qm520 list --json exited $?"
    "$python" -c 'import json, sys
rows = json.load(open(sys.argv[1]))
assert [(r["error"], r["firmware_version"]) for r in rows] == [("no access", None)], rows' "$work/json" \
      || fail "qm520 list --json printed: $(cat "$work/json")"
    [ "$(stat -c '%U:%G %a' "$node")" = "root:root 664" ] || fail "the node is $(stat -c '%U:%G %a' "$node"), not root:root 664"
    ;;
  python)
    python_as_other -c 'import errno, qmusb
try:
    qmusb.Controller(0)
except qmusb.NoAccessError as error:
    assert isinstance(error, PermissionError) and error.errno == errno.EACCES, repr(error)
    assert (error.instance, error.node) == (0, "/dev/bus/usb/001/002"), repr(error)
    print(error)
else:
    raise SystemExit("the controller opened")' >"$work/out" 2>"$work/err" \
      || fail "Python: $(cat "$work/out" "$work/err")"
    grep -q "^no access to the controller at instance 0: this user may not open its device node /dev/bus/usb/001/002" \
      "$work/out" || fail "Python's NoAccessError says: $(cat "$work/out")"
    [ ! -s "$work/err" ] || fail "Python said on stderr: $(cat "$work/err")"
    ;;
  c)
    "${as_other[@]}" "$host" echo 5 7 >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 1 ] || fail "the C host exited $status, not 1: $(cat "$work/out" "$work/err")"
    printf '%s\n' "echo 5: result 4, reply -1" "echo 7: result 4, reply -1" \
      "lab host: 2 echoes, 2 failed, 0 with another caller's reply" >"$work/expected"
    diff "$work/expected" "$work/out" >"$work/diff" || fail "the C host printed otherwise: $(cat "$work/diff")"
    printf '%s\n' "qm520 driver: permission denied opening /dev/bus/usb/001/002; the udev rule packaging/60-qm520-usb.rules (installed as lib/udev/rules.d/60-qm520-usb.rules) grants the logged-in user access: install it, run 'udevadm control --reload' and replug the controller" \
      "qmUSB: Failed to open the USB driver.  Please check the USB connection status." \
      "qmUSB: Failed to open the USB driver.  Please check the USB connection status." >"$work/expected"
    diff "$work/expected" "$work/err" >"$work/diff" || fail "the C host said otherwise: $(cat "$work/diff")"
    ;;
  replug)
    chmod 0666 "$node"
    reply=$("${as_other[@]}" "$qm520" echo 77 2>"$work/err") || fail "echo on the opened node exited $?: $(cat "$work/err")"
    [ "$reply" = 77 ] || fail "echo on the opened node printed \"$reply\""
    # Each step waits (boundedly) for the runner to take the signal: the node gone, then back.
    kill -USR2 "$QM520_EMU_PID"
    for ((i = 0; i < 200; ++i)); do [ -e "$node" ] || break; sleep 0.05; done
    [ ! -e "$node" ] || fail "the node did not go on the unplug"
    kill -USR2 "$QM520_EMU_PID"
    for ((i = 0; i < 200; ++i)); do [ -p "$node" ] && break; sleep 0.05; done
    [ -p "$node" ] || fail "the node did not come back on the replug"
    [ "$(stat -c '%U:%G %a' "$node")" = "root:root 664" ] || fail "the new node is $(stat -c '%U:%G %a' "$node")"
    "${as_other[@]}" "$qm520" query >/dev/null 2>"$work/err"
    status=$?
    [ $status -eq 6 ] || fail "qm520 query on the new node exited $status, not 6: $(cat "$work/err")"
    ;;
  shared | owner | private | long)
    chmod 0666 "$node"
    case $case in
      private | long) (umask 077; printf 0 >"$mark"); said=1 ;;
      *) said=0 ;;
    esac
    victim_value=$(lab_value 250)
    start_victim "$victim_value" "$work/victim.err" "${as_other[@]}"
    kill_victim KILL
    check_said "$work/victim.err" $said
    case $case in
      shared | owner)
        [ "$(stat -c '%U %a' "$mark")" = "nobody 666" ] || fail "the mark file is $(stat -c '%U %a' "$mark")" ;;
    esac
    case $case in
      shared)
        for l in 0 1 2; do echo_loop "loop$l" $((l * 8)) 8 "${as_other[@]}" & done
        wait
        for l in 0 1 2; do check_loops "loop$l"; check_said "$work/loop$l.err" 0; done
        ;;
      owner)
        echo_loop owner 0 8
        check_loops owner
        [ ! -s "$work/owner.err" ] || fail "the owner's programs said: $(cat "$work/owner.err")"
        ;;
      private)
        for l in 0 1 2; do echo_loop "loop$l" $((l * 8)) 8 "${as_other[@]}" & done
        echo_loop owner 24 8 &
        wait
        for l in 0 1 2; do check_loops "loop$l"; check_said "$work/loop$l.err" 8; done
        check_loops owner
        [ "$(grep -c '^qm520 driver: cannot use the reply mark file' "$work/owner.err")" -eq 8 ] \
          || fail "the owner's programs did not each say once that they keep no mark: $(cat "$work/owner.err")"
        [ "$(cat "$mark")" = 0 ] || fail "the private mark file was written: $(od -c "$mark")"
        ;;
      long)
        values=()
        for i in $(seq 0 19); do values+=("$(lab_value "$i")"); done
        python_as_other "$(dirname "$0")/lab_echo.py" "${values[@]}" >"$work/long.out" 2>"$work/long.err" \
          || fail "Python: $(cat "$work/long.out" "$work/long.err")"
        grep -qx "lab python: 20 echoes, 0 failed, 0 with another caller's reply" "$work/long.out" \
          || fail "Python: $(cat "$work/long.out")"
        check_said "$work/long.err" 1
        ;;
    esac
    ;;
esac
echo "other user $case: all checks passed"
