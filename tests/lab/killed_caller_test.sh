#!/usr/bin/env bash
# A caller killed while its reply is due, then the lab's next programs on the same controller:
# each of their commands must succeed with its own value back, never the killed caller's.
#
#   killed_caller_test.sh RUNNER QM520 LAB_HOST PYTHON LAB_ECHO_PY FAULT SIGNAL FOLLOWER
#
# FAULT is how the killed caller's reply is due: "stuck" (its read never completes; the reply
# waits in the controller) or "late" (the reply comes only once the read is given up). SIGNAL
# is KILL or TERM. FOLLOWER is who comes next: "c" (a C host echoing several values in one
# process), "cli" (several `qm520 echo`), "python" (the Python package), or "control": the mark
# is cleared by hand after the kill, so the next command is not told to drain, and it must get
# the killed caller's value; this shows that the kill leaves a reply waiting, which the other
# followers must never see.
set -u
if [ "${1:-}" != --inside ]; then
  runner=$1 fault=$6
  case $fault in
    stuck) faults=(--timeout bulk-in --fault-after 2 --fault-count 1) ;;
    late) faults=(--late-reply --fault-after 2 --fault-count 1) ;;
    *) echo "unknown fault $fault"; exit 2 ;;
  esac
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$runner" "${faults[@]}" -- bash "$0" --inside "$work" "$@"
  exit $?
fi

work=$2 qm520=$4 host=$5 python=$6 lab_echo=$7 fault=$8 signal=$9 follower=${10}
. "$(dirname "$0")/lab.sh"

victim_value=$(lab_value 200)
start_victim "$victim_value" "$work/victim.err"
kill_victim "$signal"

values=()
for i in 1 2 3 4 5; do values+=("$(lab_value $((i * 37)))"); done
case $follower in
  c)
    "$host" echo "${values[@]}" >"$work/follower.out" 2>&1 || fail "the C host: $(cat "$work/follower.out")"
    grep -qx "lab host: 5 echoes, 0 failed, 0 with another caller's reply" "$work/follower.out" \
      || fail "the C host: $(cat "$work/follower.out")"
    ;;
  cli)
    for value in "${values[@]}"; do
      reply=$("$qm520" echo "$value" 2>"$work/follower.err") || fail "qm520 echo $value exited $?: $(cat "$work/follower.err")"
      [ "$reply" = "$value" ] || fail "qm520 echo $value printed \"$reply\""
    done
    ;;
  python)
    LD_PRELOAD="${QMUSB_TEST_PRELOAD:+$QMUSB_TEST_PRELOAD:}${LD_PRELOAD:-}" \
      "$python" "$lab_echo" "${values[@]}" >"$work/follower.out" 2>&1 || fail "Python: $(cat "$work/follower.out")"
    grep -qx "lab python: 5 echoes, 0 failed, 0 with another caller's reply" "$work/follower.out" \
      || fail "Python: $(cat "$work/follower.out")"
    ;;
  control)
    printf 0 >"$(lab_mark_file)"
    reply=$("$qm520" echo "${values[0]}" 2>"$work/follower.err")
    status=$?
    [ $status -eq 0 ] && [ "$reply" = "$victim_value" ] \
      || fail "with the mark cleared, the next echo got \"$reply\" (status $status), not the killed caller's $victim_value: the kill left no reply waiting"
    ;;
  *) fail "unknown follower $follower" ;;
esac
echo "caller killed by SIG$signal with its reply $fault, then $follower: all checks passed"
