#!/usr/bin/env bash
# tools/demo.sh's pictures of the window on a virtual display: --shot saves one and ends, and
# the command that --window prints works as pasted into another shell of the same user. A
# picture passes when it is a PNG with the dialog's light face on it, not a black screen or a
# black rectangle where the window is.
set -u
top=$1
bin=$2
work=$(mktemp -d)
demo_pid=""
cleanup() {
  [ -n "$demo_pid" ] && pkill -TERM -P "$demo_pid" 2>/dev/null
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The share of the picture's pixels in a light grey (each channel 200 or more), in per cent.
light_share() {
  pngtopnm "$1" 2>/dev/null | ppmhist -noheader 2>/dev/null |
    awk '{ total += $5; if ($1 >= 200 && $2 >= 200 && $3 >= 200) light += $5 }
         END { if (total == 0) print 0; else printf "%d\n", 100 * light / total }'
}
check_picture() {
  local file=$1 what=$2
  [ -s "$file" ] || { fail "$what: no picture in $file"; return; }
  [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || { fail "$what: $file is not a PNG"; return; }
  local share
  share=$(light_share "$file")
  # The dialog is about 250 by 230 pixels of a 1024 by 768 screen: some 7 %.
  [ "$share" -ge 3 ] || fail "$what: only $share % of the picture is the dialog's light face"
}

# --shot: a picture, then the demo ends by itself.
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 90 bash "$top/tools/demo.sh" --shot shot.png --bin "$bin") \
  </dev/null >"$work/shot.txt" 2>&1
status=$?
[ "$status" -eq 0 ] || { fail "--shot exited $status"; cat "$work/shot.txt"; }
grep -q "The window, as it showed: $work/shot.png" "$work/shot.txt" || fail "--shot does not name the picture it saved"
check_picture "$work/shot.png" "--shot"

# Bad usage: no file, or a file that cannot be written.
for args in "--shot" "--shot $work/no/such/folder/x.png"; do
  # shellcheck disable=SC2086
  env -u DISPLAY timeout 30 bash "$top/tools/demo.sh" $args --bin "$bin" </dev/null >"$work/bad.txt" 2>&1
  status=$?
  [ "$status" -ne 0 ] || fail "tools/demo.sh $args exited 0"
  grep -q "^tools/demo.sh: " "$work/bad.txt" || fail "tools/demo.sh $args gives no reason: $(cat "$work/bad.txt")"
done

# --window without a display: the printed command, run as printed from another shell.
env -u DISPLAY -u WAYLAND_DISPLAY setsid bash "$top/tools/demo.sh" --window --bin "$bin" </dev/null >"$work/window.txt" 2>&1 &
demo_pid=$!
command=""
for _ in $(seq 1 120); do
  command=$(sed -n 's/^The virtual display is .*from another terminal: //p' "$work/window.txt")
  [ -n "$command" ] && break
  sleep 0.25
done
if [ -z "$command" ]; then
  fail "--window printed no command for a picture"
  cat "$work/window.txt"
else
  # The window needs a moment to show after the display is up.
  for _ in $(seq 1 40); do
    (cd "$work" && env -u DISPLAY -u XAUTHORITY bash -c "$command") 2>"$work/xwd.txt"
    [ "$(light_share "$work/window.png")" -ge 3 ] && break
    sleep 0.5
  done
  check_picture "$work/window.png" "the printed command ($command)"
fi
kill -TERM -- "-$demo_pid" 2>/dev/null
wait "$demo_pid" 2>/dev/null
demo_pid=""

[ "$failures" -eq 0 ] && echo "demo pictures: all checks passed"
exit $((failures > 0))
