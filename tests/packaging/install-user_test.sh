#!/usr/bin/env bash
# scripts/install-user --remove on a per-user install made by hand in a temporary home: the program's files go, and
# the logs go or stay as the user answers the question (or as a flag says, without a question); other files of the
# log's folder always stay.
#
#   install-user_test.sh <path of scripts/install-user>
set -euo pipefail
script="$1"
home="$(mktemp -d)"
trap 'rm -rf -- "$home"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A per-user install and a log folder with every kind of log file beside a file that is not Blanq's.
make_install() {
  rm -rf -- "${home:?}"/*
  mkdir -p "$home/prefix/bin" "$home/prefix/share/applications" "$home/build" "$home/data/VO Zoreroriz/Blanq"
  printf '#!/bin/sh\n' >"$home/prefix/bin/blanq"
  printf '[Desktop Entry]\n' >"$home/prefix/share/applications/blanq.desktop"
  for log in Blanq.log Blanq.1.log Blanq-4242.log .Blanq.log.lock .Blanq.log.Ab12Cd; do
    printf 'Info\t[27-01-04 03:00:00]\t正在处理: /home/u/secret.txt [OK]\r\n' >"$home/data/VO Zoreroriz/Blanq/$log"
  done
  printf 'not a log\n' >"$home/data/VO Zoreroriz/Blanq/notes.txt"
}

logs_left() { find "$home/data/VO Zoreroriz/Blanq" -name 'Blanq*.log' -o -name '.Blanq.log.*' | wc -l; }

# name | the flag after --remove | the answer typed ("<none>": no input at all) | logs kept (yes/no) | asked (yes/no)
while IFS='|' read -r name flag answer kept asked; do
  make_install
  arguments=(--remove)
  [ -z "$flag" ] || arguments+=("$flag")
  out="$home/out"
  if [ "$answer" = "<none>" ]; then
    status=0
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" BLANQ_PREFIX="$home/prefix" \
      BLANQ_BUILD_DIR="$home/build" bash "$script" "${arguments[@]}" </dev/null >"$out" 2>&1 || status=$?
  else
    status=0
    printf '%s\n' "$answer" | HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
      BLANQ_PREFIX="$home/prefix" BLANQ_BUILD_DIR="$home/build" bash "$script" "${arguments[@]}" >"$out" 2>&1 ||
      status=$?
  fi
  [ "$status" -eq 0 ] || fail "$name: exit status $status: $(cat "$out")"
  [ ! -e "$home/prefix/bin/blanq" ] || fail "$name: the program is still there"
  [ ! -e "$home/prefix/share/applications/blanq.desktop" ] || fail "$name: the menu entry is still there"
  [ -f "$home/data/VO Zoreroriz/Blanq/notes.txt" ] || fail "$name: a file that is not a log was removed"
  if grep -qF "Remove the logs Blanq*.log in $home/data/VO Zoreroriz/Blanq?" "$out"; then was_asked=yes; else was_asked=no; fi
  [ "$was_asked" = "$asked" ] || fail "$name: asked: $was_asked, expected $asked: $(cat "$out")"
  if [ "$kept" = yes ]; then
    [ "$(logs_left)" -eq 5 ] || fail "$name: $(logs_left) of 5 log files left, all should stay"
    grep -qF "Kept Blanq's logs in $home/data/VO Zoreroriz/Blanq" "$out" || fail "$name: not said that they were kept"
  else
    [ "$(logs_left)" -eq 0 ] || fail "$name: $(logs_left) log files left"
    grep -qF "deleted, not overwritten" "$out" || fail "$name: not said that they were only deleted: $(cat "$out")"
  fi
done <<'CASES'
asked, Enter removes them|||no|yes
asked, y removes them||y|no|yes
asked, n keeps them||n|yes|yes
asked, no answer at all keeps them||<none>|yes|yes
--remove-logs, no question|--remove-logs|<none>|no|no
--keep-logs, no question|--keep-logs|y|yes|no
CASES

# With only the log files in it, the folder goes too, and the maker's folder when nothing else is in it.
make_install
rm -f "$home/data/VO Zoreroriz/Blanq/notes.txt"
HOME="$home" XDG_DATA_HOME="$home/data" BLANQ_PREFIX="$home/prefix" BLANQ_BUILD_DIR="$home/build" \
  bash "$script" --remove --remove-logs </dev/null >/dev/null 2>&1 || fail "remove with the folder: it failed"
[ ! -e "$home/data/VO Zoreroriz" ] || fail "the emptied log folders stayed"

# A wrong second word, or one too many, is refused before anything is removed.
make_install
status=0
HOME="$home" XDG_DATA_HOME="$home/data" BLANQ_PREFIX="$home/prefix" BLANQ_BUILD_DIR="$home/build" \
  bash "$script" --remove --bogus </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--remove --bogus: exit status $status, not 2"
status=0
HOME="$home" XDG_DATA_HOME="$home/data" BLANQ_PREFIX="$home/prefix" BLANQ_BUILD_DIR="$home/build" \
  bash "$script" --remove --keep-logs --remove-logs </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--remove with two flags: exit status $status, not 2"
[ -e "$home/prefix/bin/blanq" ] || fail "a refused --remove removed the program"

[ "$failures" -eq 0 ] || exit 1
echo "install-user --remove: every case held"
