#!/usr/bin/env bash
# A stopped program (SIGSTOP, as a debugger or Ctrl-Z leaves it) in the middle of its loop of
# exchanges: another program's command must end within its timeout, with its own reply or
# "busy" ("Error code = 170": the stopped one holds the controller, as it would on a real bus),
# never hang; after SIGCONT the stopped one goes on with its own replies.
#
#   stopped_client_test.sh RUNNER QM520 LAB_HOST TRIALS
#
# Each trial stops the loop at a random moment (most of its time is spent in exchanges).
set -u
if [ "${1:-}" != --inside ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  timeout -k 5 600 "$1" -- bash "$0" --inside "$work" "$@"
  exit $?
fi

work=$2 qm520=$4 host=$5 trials=$6
. "$(dirname "$0")/lab.sh"
loop=
# Whatever ends this script, the loop is continued and ended with it.
end_loop() {
  [ -n "$loop" ] || return 0
  kill -CONT "$loop" 2>/dev/null
  kill "$loop" 2>/dev/null
  wait "$loop" 2>/dev/null
  loop=
}
trap end_loop EXIT

# The loop's values: 20 to 119, many times over; the other command's: 7.
values=()
for ((i = 0; i < 3000; ++i)); do values+=($((20 + i % 100))); done
printf 'trial\tother command\tloop lines before, after SIGCONT\n'
hung=0 own=0 busy=0
for ((trial = 1; trial <= trials; ++trial)); do
  "$host" echo "${values[@]}" >"$work/loop.out" 2>"$work/loop.err" &
  loop=$!
  # Until the loop has had some replies, then a random moment.
  for ((tries = 0; tries < 500; ++tries)); do
    [ "$(wc -l <"$work/loop.out")" -ge 5 ] && break
    sleep 0.01
  done
  sleep "0.$((RANDOM % 9))"
  kill -STOP "$loop"
  before=$(wc -l <"$work/loop.out")
  # The command gives up after its 500 ms (busy); 8 s is a hang.
  out=$(QM520_USB_TIMEOUT_MS=500 timeout -k 2 8 "$qm520" echo 7 2>"$work/other.err")
  status=$?
  case $status in
    0) [ "$out" = 7 ] || fail "trial $trial: the other command printed '$out'"; own=$((own + 1)) ;;
    124 | 137) hung=$((hung + 1)) ;;
    *)
      grep -q "Error code = 170" "$work/other.err" ||
        fail "trial $trial: the other command failed with status $status: $(cat "$work/other.err")"
      busy=$((busy + 1)) ;;
  esac
  kill -CONT "$loop"
  # The loop goes on: more replies come, every one its own.
  for ((tries = 0; tries < 1000; ++tries)); do
    [ "$(wc -l <"$work/loop.out")" -ge $((before + 20)) ] && break
    sleep 0.01
  done
  after=$(wc -l <"$work/loop.out")
  printf '%d\t%s\t%d, %d\n' "$trial" "$([ $status -eq 0 ] && echo own || echo "status $status")" "$before" "$after"
  [ "$after" -ge $((before + 20)) ] || fail "trial $trial: the loop did not go on after SIGCONT ($before, then $after lines)"
  crossed=$(awk '$1 == "echo" { value = $2; sub(":", "", value); result = $4; sub(",", "", result);
                                 if (result == 0 && $6 != value) print }' "$work/loop.out")
  [ -z "$crossed" ] || fail "trial $trial: the loop got replies not its own: $crossed"
  end_loop
done
echo "stopped client: $trials trials, $hung hung, $own own replies, $busy busy"
[ $hung -eq 0 ] || fail "$hung of $trials commands hung beside a stopped program"
