#!/usr/bin/env bash
# The reply mark where it cannot be used, and programs with a folder setting of their own.
#
#   mark_file_test.sh RUNNER QM520 CASE [replaced]
#
# In place of the mark file, in the emulated bus's folder (every program judges it alike, so
# none uses it: each says so once on stderr and drains before every exchange, and a killed
# caller's reply is still dropped while loops at once get only their own replies):
#   symlink    a link (its target must stay as it was)
#   fifo       a FIFO
#   directory  a folder
#   private    a 0600 file (root, who could write it, refuses it as every other user must)
#   readonly   a 0644 file, which other users may not write
# A setting of the killed caller's own (QM520_USB_LOCK_DIR, no longer read: it says so once and
# keeps its mark where the others look, so that they drop its reply):
#   missing    a folder that does not exist
#   relative   a relative folder
#   empty      an empty value
# With "replaced" (the five unusable cases), the thing in place of the mark file is removed
# after the kill, so the loops' first program makes a new, usable file: the killed caller left
# no mark, and the new file must not tell the loops that nothing waits.
set -u

if [ "${1:-}" != --inside ]; then
  runner=$1 case=$3
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  case $case in
    # The killed caller drains before its exchange (it keeps no mark, or it makes a new one,
    # which starts set): when nothing waits, its first two bulk IN transfers are those reads
    # (one on each IN pipe), so the third is its own.
    symlink | fifo | directory | private | readonly | missing | relative | empty)
      faults=(--timeout bulk-in --fault-count 3) ;;
    *) echo "unknown case $case"; exit 2 ;;
  esac
  "$runner" "${faults[@]}" -- bash "$0" --inside "$work" "$@"
  exit $?
fi

work=$2 qm520=$4 case=$5 then=${6:-kept}
. "$(dirname "$0")/lab.sh"
mark=$(lab_mark_file)
victim_setting=()
unusable=true
case $case in
  symlink) echo untouched >"$work/target"; ln -s "$work/target" "$mark" ;;
  fifo) mkfifo "$mark" ;;
  directory) mkdir "$mark" ;;
  private) (umask 077; printf 0 >"$mark") ;;
  readonly) (umask 022; printf 0 >"$mark") ;;
  missing) victim_setting=(env QM520_USB_LOCK_DIR="$work/missing"); unusable=false ;;
  relative) victim_setting=(env QM520_USB_LOCK_DIR=marks); unusable=false; mkdir "$work/marks"; VICTIM_DIR=$work ;;
  empty) victim_setting=(env QM520_USB_LOCK_DIR=); unusable=false ;;
esac

victim_value=$(lab_value 250)
start_victim "$victim_value" "$work/victim.err" "${victim_setting[@]}"
if $unusable; then
  grep -q '^qm520 driver: cannot use' "$work/victim.err" || fail "the killed caller did not say that it cannot use the mark"
else
  grep -qx 'qm520 driver: QM520_USB_LOCK_DIR is no longer read: every program keeps its reply marks in the same folder' \
    "$work/victim.err" || fail "the killed caller did not say that its setting is not read: $(cat "$work/victim.err")"
fi
kill_victim KILL
if [ "$then" = replaced ]; then
  $unusable || fail "case $case keeps no unusable file to replace"
  rm -rf "$mark"
  unusable=false
fi

# Three loops at once.
names=()
for l in 0 1 2; do
  echo_loop "loop$l" $((l * 8)) 8 &
  names+=("loop$l")
done
wait
check_loops "${names[@]}"
for name in "${names[@]}"; do
  if $unusable; then
    said=$(grep -c '^qm520 driver: cannot use' "$work/$name.err")
    [ "$said" -eq 8 ] || fail "loop $name: $said of its 8 programs said that they cannot use the mark"
    more=$(grep -v '^qm520 driver: cannot use' "$work/$name.err")
  else
    more=$(cat "$work/$name.err")
  fi
  [ -z "$more" ] || fail "loop $name said more: $more"
done
case $case in
  symlink) [ "$(cat "$work/target")" = untouched ] || fail "the link's target was written: $(od -c "$work/target")" ;;
esac
case $then.$case in
  kept.directory) [ -d "$mark" ] || fail "the folder in place of the mark file is gone" ;;
  kept.private | kept.readonly) [ "$(cat "$mark")" = 0 ] || fail "the refused mark file was written: $(od -c "$mark")" ;;
  replaced.*) [ "$(stat -c '%F %a' "$mark")" = "regular file 666" ] && [ "$(head -c 1 "$mark")" = 0 ] \
    || fail "the new mark file is $(stat -c '%F %a' "$mark"), holding $(od -c "$mark")" ;;
esac
case $case in
  missing) [ ! -e "$work/missing" ] || fail "the missing folder was made" ;;
  relative) [ -z "$(ls -A "$work/marks")" ] || fail "a mark file was made in the working folder" ;;
esac
[ -f "$mark" ] || $unusable || fail "no mark file where every program looks"
echo "mark file $case, $then: all checks passed"
