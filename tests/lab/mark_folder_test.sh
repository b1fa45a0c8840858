#!/usr/bin/env bash
# The reply mark where it cannot be used: every program then drains before each exchange, so a
# killed caller's reply is still dropped and loops at once still get only their own replies.
# Each program says once on stderr that it cannot use the mark.
#
#   mark_folder_test.sh RUNNER QM520 SETTING [WHO]
#
# SETTING, what QM520_USB_LOCK_DIR gives the programs:
#   missing    a folder that does not exist
#   readonly   a folder the programs may not write (as root, who may write anywhere, they run
#              as user nobody)
#   relative   a relative folder; the killed caller and the loops in two working folders that
#              each have it
#   empty      an empty value
#   symlink    a link in place of the mark file (its target must stay as it was)
#   fifo       a FIFO in place of the mark file
#   directory  a folder in place of the mark file
#   foreign    another user's 0600 file in place of the mark file: root's, the programs run
#              as user nobody (so this needs root)
# WHO: "all" (the default): every program has the setting. "killed": only the killed caller
# has it; the others use the runner's folder, where the mark works ("foreign": they are the
# file's owner, root, and use it).
set -u
skip() {
  echo "SKIPPED: $*"
  exit 77
}

if [ "${1:-}" != --inside ]; then
  runner=$1 qm520=$2 setting=$3
  . "$(dirname "$0")/lab.sh"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"
  # A folder or file that is not the programs' own.
  case $setting in
    readonly) mkdir -m 555 "$work/marks" ;;
    foreign) mkdir "$work/marks"; (umask 077; printf 0 >"$work/marks/$lab_mark_name") ;;
  esac
  if [ "$setting" = foreign ] || { [ "$setting" = readonly ] && [ "$(id -u)" -eq 0 ]; }; then
    [ "$(id -u)" -eq 0 ] || skip "another user's file needs a second user: run as root to make one"
    command -v setpriv >/dev/null || skip "setpriv is missing: cannot run the programs as another user"
    id nobody >/dev/null 2>&1 || skip "there is no user nobody to run the programs as"
    setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups test -x "$qm520" \
      || skip "user nobody cannot run $qm520 (a private folder on the way)"
  fi
  # Every program drains before each exchange here: when nothing waits, its first two bulk IN
  # transfers are those reads (one on each IN pipe), so the third bulk IN is the killed
  # caller's own read, which then never completes.
  "$runner" --timeout bulk-in --fault-count 3 -- bash "$0" --inside "$work" "$@"
  exit $?
fi

work=$2 qm520=$4 setting=$5 who=${6:-all}
. "$(dirname "$0")/lab.sh"
runner_folder=$QM520_USB_LOCK_DIR
folder=$work/marks
case $setting in
  missing) folder=$work/missing ;;
  relative) folder=marks; mkdir -p "$work/a/marks" "$work/b/marks"; VICTIM_DIR=$work/a ;;
  empty) folder= ;;
  symlink) mkdir "$folder"; echo untouched >"$work/target"; ln -s "$work/target" "$folder/$lab_mark_name" ;;
  fifo) mkdir "$folder"; mkfifo "$folder/$lab_mark_name" ;;
  directory) mkdir -p "$folder/$lab_mark_name" ;;
  readonly | foreign) ;;
  *) fail "unknown setting $setting" ;;
esac
# Programs as user nobody reach the emulated controller as a udev rule would let them.
as=()
if [ "$setting" = foreign ] || { [ "$setting" = readonly ] && [ "$(id -u)" -eq 0 ]; }; then
  as=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  chmod -R a+rwX "$runner_folder"
fi

with_setting=("${as[@]}" env QM520_USB_LOCK_DIR="$folder")
others=("${with_setting[@]}")
if [ "$who" = killed ]; then
  others=(env QM520_USB_LOCK_DIR="$runner_folder")
  [ "$setting" = foreign ] && others=(env QM520_USB_LOCK_DIR="$folder")
fi

victim_value=$(lab_value 250)
start_victim "$victim_value" "$work/victim.err" "${with_setting[@]}"
grep -q '^qm520 driver: cannot use' "$work/victim.err" || fail "the killed caller did not say that it cannot use the mark"
kill_victim KILL

# Three loops at once (the relative setting's in both working folders).
names=()
for l in 0 1 2; do
  [ "$setting" = relative ] && { [ $l -eq 1 ] && LOOP_DIR=$work/b || LOOP_DIR=$work/a; }
  echo_loop "loop$l" $((l * 8)) 8 "${others[@]}" &
  names+=("loop$l")
done
wait
check_loops "${names[@]}"
if [ "$who" = all ]; then
  for name in "${names[@]}"; do
    said=$(grep -c '^qm520 driver: cannot use' "$work/$name.err")
    [ "$said" -eq 8 ] || fail "loop $name: $said of its 8 programs said that they cannot use the mark"
    more=$(grep -v -e '^qm520 driver: cannot use' -e '^qm520 driver: QM520_USB_LOCK_DIR: ignoring' "$work/$name.err")
    [ -z "$more" ] || fail "loop $name said more: $more"
  done
fi
case $setting in
  missing) [ ! -e "$folder" ] || fail "the missing folder was made" ;;
  relative)
    made=$(find "$work/a/marks" "$work/b/marks" -mindepth 1)
    [ -z "$made" ] || fail "a mark file was made in a working folder: $made" ;;
  symlink) [ "$(cat "$work/target")" = untouched ] || fail "the link's target was written: $(od -c "$work/target")" ;;
  directory) [ -d "$folder/$lab_mark_name" ] || fail "the folder in place of the mark file is gone" ;;
esac
echo "mark folder $setting (the setting: $who): all checks passed"
