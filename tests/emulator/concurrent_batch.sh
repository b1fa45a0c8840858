#!/usr/bin/env bash
# One batch of programs at once on an emulated controller; run it under qm520-emu.
# Usage: concurrent_batch.sh KIND CLIENTS EXCHANGES PROGRAM
#   plain  CLIENTS echo_client processes (PROGRAM) at once, EXCHANGES each, each exchange on a
#          libusb context and device file of its own;
#   qm520  CLIENTS loops at once, each running `PROGRAM echo V` EXCHANGES times, a process each.
# Prints "processes P exchanges E crashed C failed F not-own W", then the stderr of every
# process that did not end well. Exits 0 when every exchange came back with the caller's own
# value, 1 otherwise, 2 on bad usage.
set -u
[ $# -eq 4 ] || { echo "usage: concurrent_batch.sh plain|qm520 CLIENTS EXCHANGES PROGRAM" >&2; exit 2; }
kind=$1 clients=$2 exchanges=$3 program=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each process's outcome is one line in its client's file: "ok N", "crashed", "failed" or
# "not-own"; its stderr goes to a file of its own.
judge() {  # judge STATUS NOT_OWN_STATUS
  if [ "$1" -ge 128 ]; then echo crashed
  elif [ "$1" -eq "$2" ]; then echo not-own
  elif [ "$1" -ne 0 ]; then echo failed
  else return 1
  fi
}

# The echo byte of client c at step k: distinct among the clients at one step, and never 0x0D
# or 0x11, which the library reads as the reply's status (fault, unsupported).
echo_value() {
  local v=$(( ($1 * 31 + $2 * 7) % 256 ))
  while [ $v -eq 13 ] || [ $v -eq 17 ]; do v=$(( (v + 64) % 256 )); done
  echo $v
}

plain_client() {  # plain_client C
  local out status
  out=$("$program" "$exchanges" "$1" 2>"$work/err.$1")
  status=$?
  judge $status 3 >>"$work/result.$1" || echo "ok ${out#exchanges }" | cut -d' ' -f1,2 >>"$work/result.$1"
}

qm520_client() {  # qm520_client C
  local k v out status
  for k in $(seq "$exchanges"); do
    v=$(echo_value "$1" "$k")
    out=$("$program" echo "$v" 2>"$work/err.$1.$k")
    status=$?
    if ! judge $status 256 >>"$work/result.$1"; then
      if [ "$out" = "$v" ]; then echo "ok 1" >>"$work/result.$1"; rm -f "$work/err.$1.$k"
      else echo not-own >>"$work/result.$1"; echo "sent $v, got \"$out\"" >>"$work/err.$1.$k"
      fi
    fi
  done
}

case $kind in
  plain) client=plain_client expected=$clients ;;
  qm520) client=qm520_client expected=$(( clients * exchanges )) ;;
  *) echo "concurrent_batch.sh: KIND is plain or qm520, not $kind" >&2; exit 2 ;;
esac
for c in $(seq "$clients"); do $client "$c" & done
wait

cat "$work"/result.* >"$work/all"
processes=$(wc -l <"$work/all")
count() { grep -c "^$1" "$work/all"; }
done_exchanges=$(awk '$1 == "ok" { sum += $2 } END { print sum + 0 }' "$work/all")
echo "processes $processes exchanges $done_exchanges crashed $(count crashed) failed $(count failed)" \
     "not-own $(count not-own)"
bad=0
[ "$processes" -eq "$expected" ] && [ "$(count ok)" -eq "$processes" ] || bad=1
# A process that ended well may still have said something; one that did not always has.
for file in "$work"/err.*; do
  [ -s "$file" ] && { sed 's/^/  /' "$file"; }
done
exit $bad
