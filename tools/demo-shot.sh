#!/usr/bin/env bash
# Runs the demo's program on the display it is given (a virtual X server of tools/demo.sh
# --shot), saves a PNG picture of the screen in $QM520_DEMO_SHOT once a window shows on it, and
# ends the program.
#   tools/demo-shot.sh PROGRAM ARGS...
set -uo pipefail
shot=${QM520_DEMO_SHOT:?}
"$@" &
program=$!
frame=$(mktemp)
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; rm -f "$frame"' EXIT

# A screen of one colour has no window on it yet. The number of colours in a frame tells.
colours() { xwd -root -silent | xwdtopnm 2>/dev/null | tee "$frame" | ppmhist -noheader 2>/dev/null | wc -l; }

for _ in $(seq 1 60); do
  kill -0 "$program" 2>/dev/null || { echo "tools/demo.sh: the program ended before its window showed" >&2; exit 1; }
  if [ "$(colours)" -gt 1 ]; then
    # Once it is on the screen, give the window a moment to draw all of itself.
    sleep 1
    colours >/dev/null
    pnmtopng <"$frame" >"$shot" 2>/dev/null || { echo "tools/demo.sh: cannot write the picture to $shot" >&2; exit 1; }
    echo "The window, as it showed: $shot"
    exit 0
  fi
  sleep 0.5
done
echo "tools/demo.sh: no window showed within 30 s; no picture was taken" >&2
exit 1
