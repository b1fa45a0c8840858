#!/usr/bin/env bash
# qm520 image try and update's image checks on images a lab makes of its own, made here from
# firmware on this machine: our sample image and helper, an sdcc-built controller, sigrok's
# fx2lafw and ixo-usb-jtag (Debian's packages) turned into 0xC2 images, code that never connects,
# and files that are not well-formed images. For each: the exit status and verdict of image try
# in text and JSON (valid, its fields consistent), the time it took against --within, and what
# update makes of it under the emulator runner (written, or refused with the option that
# overrides the refusal, nothing sent).
set -u
runner=$1
qm520=$2
helper=$3
firmware_dir=$4
make_image="$(dirname "$0")/make_boot_image.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for file in /usr/share/sigrok-firmware/fx2lafw-cypress-fx2.fw /usr/share/sigrok-firmware/fx2lafw-saleae-logic.fw \
  /lib/firmware/ixo-usb-jtag/usbjtag-basic.hex; do
  [ -f "$file" ] || { echo "FAIL: $file is missing (tools/setup.sh installs it)"; exit 1; }
done

# Images made with a few bytes of 8051 code, or bytes put together by hand.
python3 - "$work" <<'EOF'
import os, sys
work = sys.argv[1]
def header(marker=0xC2, vid=0x04B4, pid=0x8613):
    return bytes([marker, vid & 0xFF, vid >> 8, pid & 0xFF, pid >> 8, 0x01, 0x00, 0x00])
def record(address, data, closing=False):
    return ((0x8000 if closing else 0) | len(data)).to_bytes(2, 'big') + address.to_bytes(2, 'big') + bytes(data)
CLOSE = record(0xE600, [0x00], closing=True)
IDLE = [0x80, 0xFE]        # sjmp $: no interrupt enabled, so it does nothing more
BUSY = [0x04, 0x80, 0xFD]  # inc a; sjmp back
PINS = [0x30, 0x80, 0xFD]  # jnb IOA.0, $: waits for a board's pin
images = {
    'idle': header() + record(0, IDLE) + CLOSE,
    'busy': header() + record(0, BUSY) + CLOSE,
    'pins': header() + record(0, PINS) + CLOSE,
    'c0_other_ids': header(0xC0, 0x1209, 0x0001),
    'trailing_garbage': header() + record(0, IDLE) + CLOSE + b'garbage after the closing record',
    'zero_length_records': header() + record(0x0100, []) + record(0, IDLE) + record(0x0200, []) + CLOSE,
    'code_in_scratch_ram': header() + record(0, [0x02, 0xE0, 0x00]) + record(0xE000, IDLE) + CLOSE,
    'truncated_header': header()[:5],
    'record_past_end': header() + record(0, IDLE) + bytes([0x00, 0x10, 0x01, 0x00, 0x01]),
    'record_outside_ram': header() + record(0, IDLE) + record(0x8000, [1, 2, 3]) + CLOSE,
    'record_across_ram_end': header() + record(0x3FFE, [1, 2, 3, 4]) + CLOSE,
    'no_cpucs_record': header() + record(0, IDLE),
    'cpucs_started_early': header() + record(0, IDLE) + record(0xE600, [0x00]) + record(0x100, [1]) + CLOSE,
    'too_long': header() + record(0, IDLE) + CLOSE + bytes(65536),
    'empty': b'',
}
for name, data in images.items():
    with open(os.path.join(work, name + '.iic'), 'wb') as out:
        out.write(data)
EOF
mkdir "$work/a_folder.iic"
mkfifo "$work/a_fifo.iic"
"$runner" --write-image "$work/sample.iic" || fail "qm520-emu --write-image"
python3 "$make_image" "$helper" "$work/helper.iic"
python3 "$make_image" "$firmware_dir/command_set.ihx" "$work/sdcc_controller.iic"
python3 "$make_image" /usr/share/sigrok-firmware/fx2lafw-cypress-fx2.fw "$work/fx2lafw_cypress.iic"
python3 "$make_image" /usr/share/sigrok-firmware/fx2lafw-saleae-logic.fw "$work/fx2lafw_saleae.iic"
python3 "$make_image" /lib/firmware/ixo-usb-jtag/usbjtag-basic.hex "$work/ixo_usb_jtag.iic"
# The controller with a record that holds the CPU (as it is held through the whole load) first.
python3 - "$work/sdcc_controller.iic" "$work/cpucs_hold_record.iic" <<'EOF'
import sys
image = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(image[:8] + bytes([0x00, 0x01, 0xE6, 0x00, 0x01]) + image[8:])
EOF

# name | image try's status | its verdict (JSON) | the ids it connects with | update's status
# (- : not run under the runner).
table="
sample              | 0 | controller    | 04b4:8613 | 0
helper              | 1 | other         | 04b4:8613 | -
sdcc_controller     | 0 | controller    | 04b4:8613 | 0
cpucs_hold_record   | 0 | controller    | 04b4:8613 | 0
fx2lafw_cypress     | 1 | other         | 04b4:8613 | -
fx2lafw_saleae      | 1 | other         | 0925:3881 | 4
ixo_usb_jtag        | 1 | other         | 16c0:06ad | 4
c0_other_ids        | 1 | other         | 1209:0001 | 4
idle                | 3 | not_connected | -         | 0
busy                | 3 | not_connected | -         | 0
pins                | 3 | not_connected | -         | -
trailing_garbage    | 3 | not_connected | -         | -
zero_length_records | 4 | -             | -         | 4
code_in_scratch_ram | 3 | not_connected | -         | -
truncated_header    | 4 | -             | -         | 4
record_past_end     | 4 | -             | -         | -
record_outside_ram  | 4 | -             | -         | 4
record_across_ram_end | 4 | -           | -         | -
no_cpucs_record     | 4 | -             | -         | -
cpucs_started_early | 4 | -             | -         | 4
too_long            | 4 | -             | -         | 4
empty               | 4 | -             | -         | 4
a_folder            | 4 | -             | -         | 4
a_fifo              | 4 | -             | -         | 4
"
within=1.5
# The query after the image connects takes up to 1 s more; the rest is the program's start.
limit_ms=3000

while IFS='|' read -r name status verdict ids update; do
  name=$(echo $name); status=$(echo $status); verdict=$(echo $verdict); ids=$(echo $ids); update=$(echo $update)
  [ -n "$name" ] || continue
  image="$work/$name.iic"
  start=$(date +%s%N)
  timeout -k 5 30 "$qm520" image try --within "$within" "$image" >"$work/text.out" 2>"$work/text.err"
  got=$?
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  timeout -k 5 30 "$qm520" image try --within "$within" --json "$image" >"$work/json.out" 2>"$work/json.err"
  got_json=$?
  [ "$got" = "$status" ] || fail "$name: image try exited $got, not $status: $(cat "$work/text.err")"
  [ "$got_json" = "$status" ] || fail "$name: image try --json exited $got_json, not $status"
  [ "$elapsed_ms" -le "$limit_ms" ] || fail "$name: image try took $elapsed_ms ms with --within $within"
  if [ "$got" != "$status" ]; then
    :
  elif [ "$status" = 4 ]; then
    # Not tried: one line on stderr naming the file, nothing on stdout.
    [ -s "$work/text.out" ] && fail "$name: printed on stdout though not tried"
    [ -s "$work/json.out" ] && fail "$name: printed JSON though not tried"
    [ "$(wc -l <"$work/text.err")" = 1 ] && grep -qF "qm520: $image" "$work/text.err" \
      || fail "$name: the refusal is not one line naming the file: $(cat "$work/text.err")"
  else
    [ -s "$work/text.err" ] && fail "$name: stderr: $(cat "$work/text.err")"
    python3 - "$work/json.out" "$verdict" "$ids" "$status" <<'EOF' || fail "$name: the JSON report"
import json, sys
report = json.load(open(sys.argv[1]))
verdict, ids, status = sys.argv[2], sys.argv[3], int(sys.argv[4])
problems = []
def check(condition, what):
    if not condition: problems.append(what)
check(report['command'] == 'image try', 'command')
check(report['verdict'] == verdict, 'verdict %s' % report['verdict'])
check({0: 'controller', 1: 'other', 3: 'not_connected'}[status] == report['verdict'], 'verdict against the status')
connected = report['connected']
check(connected == (ids != '-'), 'connected')
for field in ('vendor_id', 'product_id', 'device_id', 'ids_in_table', 'strings', 'configuration', 'interfaces', 'query'):
    check((report[field] is not None) == connected, field + ' present only once connected')
if connected:
    check('%04x:%04x' % (report['vendor_id'], report['product_id']) == ids, 'ids')
    check(report['ids_in_table'] == (('%04x:%04x' % (report['vendor_id'], report['product_id'])) in report['id_table']),
          'ids_in_table against id_table')
    query = report['query']
    check(query['answered'] == (query['version'] is not None) == (query['why'] is None), 'query fields')
    check(verdict == ('controller' if report['ids_in_table'] and query['answered'] else 'other'),
          'verdict against the ids and the query')
if problems:
    print('  ' + '; '.join(problems) + ': ' + json.dumps(report))
    sys.exit(1)
EOF
    last=$(tail -1 "$work/text.out")
    case $verdict in
      controller) expected="  verdict: connected as a controller (firmware " ;;
      other) expected="  verdict: connected as something else: $ids, " ;;
      not_connected) expected="  verdict: did not connect" ;;
    esac
    [ "${last#"$expected"}" != "$last" ] || fail "$name: the verdict line is \"$last\", not \"$expected...\""
    if [ "$ids" != - ]; then
      grep -q "^  enumerates as: $ids, device id 0x" "$work/text.out" || fail "$name: no line with its ids $ids"
    fi
  fi

  [ "$update" = - ] && continue
  timeout -k 5 60 "$runner" -- "$qm520" update -q --helper "$helper" --image "$image" >"$work/update.out" 2>"$work/update.err"
  got=$?
  [ "$got" = "$update" ] || fail "$name: update exited $got, not $update: $(cat "$work/update.err")"
  if [ "$update" = 4 ]; then
    grep -q "(nothing was sent)$" "$work/update.err" || fail "$name: update's refusal does not say nothing was sent"
    case $status in
      1) grep -qF -- "enumerates as $ids on the emulated chip" "$work/update.err" && grep -qF -- "--force-ids" "$work/update.err" \
           || fail "$name: update's refusal does not name the ids and --force-ids: $(cat "$work/update.err")" ;;
      # A file that is no image at all, or longer than the EEPROM, has no override.
      4) [ -d "$image" ] || [ -p "$image" ] || [ ! -s "$image" ] || [ "$name" = too_long ] || grep -qF -- "--force " "$work/update.err" \
           || fail "$name: update's refusal does not name --force: $(cat "$work/update.err")" ;;
    esac
  fi
done <<<"$table"

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "image try and update on every image of the table: all checks passed"
