# What the lab tests share (sourced): failing, the echo values, a caller killed in the middle
# of its exchange, and loops of `qm520 echo` whose every reply is checked.
#
# A crossed reply is a command that succeeds with a value that is not its own, so every
# command of a test echoes a value that no other command of that test sends.

fail() {
  echo "FAIL: $*"
  exit 1
}

# The N-th echo value (N from 0 to 253): every byte but the two status bytes 0x0D and 0x11,
# which the controller's reply cannot tell from a failed command.
lab_value() {
  local v=$1
  [ "$v" -ge 13 ] && v=$((v + 1))
  [ "$v" -ge 17 ] && v=$((v + 1))
  echo "$v"
}

# The mark file's name for the emulated controller (bus 1, port 1), and the file in the
# emulated bus's folder, where every program on that bus keeps its marks.
lab_mark_name=qm520-usb-1-1.mark
lab_mark_file() { echo "$UMOCKDEV_DIR/$lab_mark_name"; }

# start_victim VALUE ERRFILE [PREFIX...]: runs `PREFIX... qm520 echo VALUE` in the background
# with a long transfer timeout, so that its read waits well beyond the test's own steps, and
# returns once it is in its exchange: the mark says its packet is going, or (where the mark
# cannot be used) it said so on stderr, which it does just before it drains and sends. The
# process started is qm520 itself (PREFIX ends in exec, as env and setpriv do): VICTIM is its
# pid. Working folder: VICTIM_DIR if set.
start_victim() {
  local value=$1 err=$2
  shift 2
  (
    cd "${VICTIM_DIR:-.}" || exit 99
    export QM520_USB_TIMEOUT_MS=5000
    exec "$@" "$qm520" echo "$value"
  ) >"$err.out" 2>"$err" &
  VICTIM=$!
  local mark tries=0
  mark=$(lab_mark_file)
  # (Only a regular file is read: a FIFO in its place would block the reader.)
  until { [ -f "$mark" ] && [ "$(head -c 1 "$mark" 2>/dev/null)" = 1 ]; } || grep -q '^qm520 driver: cannot use' "$err"; do
    kill -0 "$VICTIM" 2>/dev/null || fail "the caller to be killed ended on its own: $(cat "$err.out" "$err")"
    tries=$((tries + 1))
    [ $tries -lt 1000 ] || fail "the caller to be killed never began its exchange"
    sleep 0.01
  done
  # Its read waits 5 s for a reply that does not come (or comes late): half a second in, it is
  # in that read, whatever it drained before its packet.
  sleep 0.5
}

# kill_victim SIGNAL: kills the victim and checks that the signal ended it (it was still in
# its exchange, not finished).
kill_victim() {
  local signal=$1 status expected
  kill "-$signal" "$VICTIM"
  wait "$VICTIM" 2>/dev/null
  status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ $status -eq $expected ] || fail "SIG$signal did not end the caller in its read (exit status $status)"
}

# echo_loop NAME FIRST COUNT [PREFIX...]: COUNT commands `PREFIX... qm520 echo V`, V the
# values FIRST to FIRST+COUNT-1; one line per command in $work/NAME.loop, "VALUE STATUS
# REPLY", and their stderr in $work/NAME.err. Working folder: LOOP_DIR if set.
echo_loop() {
  local name=$1 first=$2 count=$3 i value reply status
  shift 3
  (
    cd "${LOOP_DIR:-.}" || exit 99
    for ((i = first; i < first + count; ++i)); do
      value=$(lab_value "$i")
      reply=$("$@" "$qm520" echo "$value" 2>>"$work/$name.err")
      status=$?
      echo "$value $status $reply"
    done
  ) >"$work/$name.loop"
}

# check_loops NAME...: every command of these loops ran, exited 0 and printed its own value.
check_loops() {
  local name bad
  for name in "$@"; do
    [ -s "$work/$name.loop" ] || fail "loop $name ran no command"
    bad=$(awk '$2 != 0 || $3 != $1' "$work/$name.loop")
    [ -z "$bad" ] || fail "loop $name: commands that failed or got another's reply (value status reply):
$bad
stderr: $(cat "$work/$name.err" 2>/dev/null)"
  done
}
