#!/usr/bin/env bash
# Makes the Unix locales that pin Wine's ANSI code page for the tests of names, into a folder
# of the build (LOCPATH), once: Wine takes the code page from the locale's language, en_US
# giving Western (1252) and ru_RU Cyrillic (1251); UTF-8 as their character set lets Wine keep
# file names in any script. localedef reads the definitions of Debian's locales package.
# Usage: locales.sh FOLDER
set -euo pipefail
folder=$1
mkdir -p "$folder"
for locale in en_US ru_RU; do
  [ -f "$folder/$locale.UTF-8/LC_CTYPE" ] && continue
  if ! localedef -i "$locale" -f UTF-8 "$folder/$locale.UTF-8"; then
    echo "localedef could not make $locale.UTF-8 (install Debian's locales package)" >&2
    exit 1
  fi
done
