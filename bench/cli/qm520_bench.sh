#!/usr/bin/env bash
# What the qm520 command costs over its baselines, each run as a whole process under one emulated
# controller, in alternating rounds:
#   qm520 query  against the C host program of docs/hosts.md doing the same query;
#   qm520 update against the updater's three passes alone, on the same 65535-byte image.
# Prints the median of each and their ratios. Usage: qm520_bench [query-rounds] [update-rounds]
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
query_rounds=${1:-15}
update_rounds=${2:-3}
if [ -z "${UMOCKDEV_DIR:-}" ]; then
  exec "$bin/qm520-emu" -- bash "$0" "$query_rounds" "$update_rounds"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=20  # processes per query round

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Queries: rounds of $runs processes each, the two programs alternating round by round.
: >"$work/host" ; : >"$work/qm520"
for _ in $(seq "$query_rounds"); do
  start=$(now)
  for _ in $(seq $runs); do "$bin/qm520_readme_host" >/dev/null; done
  echo $(( ($(now) - start) / runs )) >>"$work/host"
  start=$(now)
  for _ in $(seq $runs); do "$bin/qm520" query >/dev/null; done
  echo $(( ($(now) - start) / runs )) >>"$work/qm520"
done
host=$(median <"$work/host")
cli=$(median <"$work/qm520")

# Updates with the largest image, the same files for both.
mkdir -p "$work/files"
cp "$bin/Vend_Ax.hex" "$work/files/Vend_Ax.hex"
"$bin/qm520-emu" --write-image "$work/files/QM520I2.iic" --image-size 65535
: >"$work/passes" ; : >"$work/update"
for _ in $(seq "$update_rounds"); do
  start=$(now)
  "$bin/qm520_passes_baseline" "$work/files/" || { echo "the passes did not verify" >&2; exit 1; }
  echo $(( $(now) - start )) >>"$work/passes"
  start=$(now)
  "$bin/qm520" update --helper "$work/files/Vend_Ax.hex" --image "$work/files/QM520I2.iic" 2>/dev/null \
    || { echo "qm520 update did not verify" >&2; exit 1; }
  echo $(( $(now) - start )) >>"$work/update"
done
passes=$(median <"$work/passes")
update=$(median <"$work/update")

awk -v host="$host" -v cli="$cli" -v passes="$passes" -v update="$update" \
    -v qr="$query_rounds" -v runs="$runs" -v ur="$update_rounds" 'BEGIN {
  printf "query, one process each (median of %d rounds of %d):\n", qr, runs
  printf "  README C host program  %8.2f ms\n", host / 1e6
  printf "  qm520 query            %8.2f ms   ratio %.3f (target at most 1.2)\n", cli / 1e6, cli / host
  printf "update, 65535-byte image (median of %d):\n", ur
  printf "  the updater'"'"'s passes    %8.1f ms\n", passes / 1e6
  printf "  qm520 update           %8.1f ms   ratio %.3f (target at most 1.05)\n", update / 1e6, update / passes
}'
