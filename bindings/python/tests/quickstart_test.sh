#!/usr/bin/env bash
# The Python quick start of docs/hosts.md, verbatim, with every interpreter at hand: Debian's
# /usr/bin/python3, then each pyenv Python (${PYENV_ROOT:-~/.pyenv}/versions/*) when there are
# any. Its install block runs in a fresh copy of the checkout (tracked files only, the build's
# library where tools/build.sh puts it) with a clean environment, `python3` on PATH being the
# interpreter under test, and an empty HOME, nothing fetched; then its example runs in a new
# shell from another folder under the default emulated controller, its output checked against
# the example's comments. After each install the copy holds exactly what it held before. A
# Python older than the package takes (3.9) must refuse it (in one line with a pip of 2021 or
# later), leaving nothing.
#   quickstart_test.sh SOURCE_DIR LIBRARY QM520_EMU
# Exit 77 (skipped) only when Debian's /usr/bin/python3 or its venv module is missing.
set -euo pipefail
source_dir=$1 library=$2 emu=$3
python=/usr/bin/python3

if [ ! -x "$python" ]; then
  echo "SKIP: $python is missing (Debian's python3: apt-get install python3 python3-venv)"
  exit 77
fi
if ! "$python" -c 'import venv, ensurepip' 2>/dev/null; then
  echo "SKIP: $python has no venv module (apt-get install python3-venv)"
  exit 77
fi

work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The page's fenced block after the marker <!-- quickstart:NAME ... -->.
block() {
  awk -v marker="<!-- quickstart:$1" '
    index($0, marker) == 1 { armed = 1; next }
    armed && !inside && /^```/ { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }' "$source_dir/docs/hosts.md"
}
install_block=$(block install)
example=$(block example)
[ -n "$install_block" ] || fail "no quickstart:install block in docs/hosts.md"
[ -n "$example" ] || fail "no quickstart:example block in docs/hosts.md"
# What the example prints: its comments, in order.
expected=$(printf '%s\n' "$example" | sed -n 's/^[^#]*# //p')
[ -n "$expected" ] || fail "the example in docs/hosts.md shows no output in its comments"

# A fresh checkout: the files git keeps (tracked, or new and not ignored) that the install needs, and the build's library in build/bin.
checkout=$work/checkout
mkdir -p "$checkout/build/bin"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard -- docs/hosts.md bindings/python |
     tar --null -T - -cf -) | tar -C "$checkout" -xf -
else
  tar -C "$source_dir" --exclude=build --exclude='*.egg-info' --exclude=__pycache__ \
      -cf - docs/hosts.md bindings/python | tar -C "$checkout" -xf -
fi
[ -f "$checkout/bindings/python/pyproject.toml" ] || fail "the copy has no bindings/python"
ln -s "$library" "$checkout/build/bin/libqmusb.so.1"

snapshot() { (cd "$checkout" && find . -path ./build -prune -o -print | LC_ALL=C sort); }
before=$(snapshot)

# A new shell each time: nothing from this environment (no PYTHONPATH, no QMUSB_LIBRARY, no
# PYTHONDONTWRITEBYTECODE), PATH the interpreter's folder and the system's, an empty HOME.
# PIP_NO_INDEX makes any attempt to fetch fail.
preload=()
if [ -n "${QMUSB_TEST_PRELOAD:-}" ]; then
  # A sanitizer build: its runtime goes into the interpreter only, as for the other tests.
  preload=(env "LD_PRELOAD=$QMUSB_TEST_PRELOAD" "ASAN_OPTIONS=${ASAN_OPTIONS:-}")
fi

# quickstart INTERPRETER: the page's blocks with that interpreter as python3.
quickstart() {
  local interpreter=$1 name home clean venv_python elsewhere actual where
  name=$("$interpreter" -c 'import sys; print("python%d.%d" % sys.version_info[:2])')
  home=$work/home-$name-$(basename "$(dirname "$(dirname "$interpreter")")")
  mkdir -p "$home"
  clean=(env -i "HOME=$home" "PATH=$(dirname "$interpreter"):/usr/bin:/bin" "LANG=C.UTF-8")

  echo "== $interpreter ($name): install (docs/hosts.md, quickstart:install), in $checkout"
  (cd "$checkout" &&
   "${clean[@]}" PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
     bash -euo pipefail -c "$install_block") > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "$name: the install commands of docs/hosts.md failed"; }
  [ "$(snapshot)" = "$before" ] ||
    fail "$name: the install left files in the checkout: $(diff <(echo "$before") <(snapshot) | grep '^>' | head -5)"
  venv_python=$home/qm520-venv/bin/python
  [ -x "$venv_python" ] || { cat "$work/install.log"; fail "$name: no venv at ~/qm520-venv"; }

  # The example from elsewhere, under the default emulated controller.
  elsewhere=$work/elsewhere
  mkdir -p "$elsewhere"
  printf '%s\n' "$example" > "$elsewhere/example.py"
  echo "== $name: example (docs/hosts.md, quickstart:example), in $elsewhere"
  actual=$(cd "$elsewhere" && "${clean[@]}" "$emu" -- "${preload[@]}" "$venv_python" example.py \
             2> "$work/example.err") ||
    { cat "$work/example.err" >&2; fail "$name: the example of docs/hosts.md failed"; }
  printf '%s\n' "$actual"
  if [ "$actual" != "$expected" ]; then
    cat "$work/example.err" >&2
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
    fail "$name: the example's output is not what its comments in docs/hosts.md show"
  fi

  # The package came from the venv, and the library from the place recorded at install time.
  where=$(cd "$elsewhere" && "${clean[@]}" "$emu" -- "${preload[@]}" "$venv_python" -c '
import os, qmusb, qmusb._library as library
qmusb.Controller(0)
mapped = {line.split()[-1] for line in open("/proc/self/maps") if "libqmusb" in line}
recorded = library.recorded_library()
print(qmusb.__file__)
print(recorded)
print(any(os.path.samefile(path, recorded) for path in mapped if path.startswith("/")))
' 2> "$work/where.err") || { cat "$work/where.err" >&2; fail "$name: checking where qmusb came from failed"; }
  printf '%s\n' "$where"
  local package_file recorded loaded_recorded
  { read -r package_file; read -r recorded; read -r loaded_recorded; } <<< "$where"
  case $package_file in
    "$home/qm520-venv/"*) ;;
    *) fail "$name: qmusb was imported from $package_file, not from the venv" ;;
  esac
  [ "$recorded" = "$checkout/build/bin/libqmusb.so.1" ] ||
    fail "$name: the install recorded $recorded, not the checkout's build/bin/libqmusb.so.1"
  [ "$loaded_recorded" = True ] || fail "$name: the library loaded is not the recorded one"

  # The page's route without an install: the package on PYTHONPATH (writing no byte code
  # into the copy, which later interpreters compare), the build tree's library found by itself.
  echo "== $name: example with PYTHONPATH=$checkout/bindings/python"
  actual=$(cd "$elsewhere" && "${clean[@]}" PYTHONPATH="$checkout/bindings/python" PYTHONDONTWRITEBYTECODE=1 \
             "$emu" -- "${preload[@]}" "$interpreter" example.py 2> "$work/example.err") ||
    { cat "$work/example.err" >&2; fail "$name: the example with PYTHONPATH failed"; }
  [ "$actual" = "$expected" ] || fail "$name: with PYTHONPATH the example printed: $actual"
}

# too_old INTERPRETER: pip refuses the package in one line and leaves nothing.
too_old() {
  local interpreter=$1 home=$work/home-old
  mkdir -p "$home"
  echo "== $interpreter: too old for the package"
  if (cd "$checkout" && env -i "HOME=$home" "PATH=/usr/bin:/bin" PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
        "$interpreter" -m pip install --user bindings/python) > "$work/old.log" 2>&1; then
    fail "$interpreter installed a package that needs Python 3.9"
  fi
  # A pip of before 2021 (Python 3.6's) does not get as far as the package's own requirement.
  if "$interpreter" -c 'import pip, sys; sys.exit(int(pip.__version__.split(".")[0]) < 21)'; then
    grep -q "requires a different Python" "$work/old.log" || { cat "$work/old.log"; fail "no reason given"; }
  fi
  tail -n 1 "$work/old.log"
  [ "$(snapshot)" = "$before" ] || fail "$interpreter: the failed install left files in the checkout"
  rm -rf "$home"
}

quickstart "$python"
pyenv_versions=${PYENV_ROOT:-$HOME/.pyenv}/versions
for interpreter in "$pyenv_versions"/*/bin/python3; do
  [ -x "$interpreter" ] || continue
  if ! "$interpreter" -c 'import sys; sys.exit(sys.version_info < (3, 9))' 2>/dev/null; then
    "$interpreter" -m pip --version >/dev/null 2>&1 && too_old "$interpreter"
    continue
  fi
  "$interpreter" -c 'import venv, ensurepip' 2>/dev/null || continue
  quickstart "$interpreter"
done
echo "PASS"
