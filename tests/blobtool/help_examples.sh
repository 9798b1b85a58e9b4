#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every example of every 'blobtool CMD --help' runs as printed from the
# project root, and the man page names every command. The lines of an example section that start with "$ " are the
# commands; each command's examples run in order, in a fresh folder that
# looks like the project root (samples/ and tests/ linked in), with blobtool
# on PATH.
set -uo pipefail
tool="$1"; root="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
export PATH="$(cd "$(dirname "$tool")" && pwd):$PATH"
fail=0; ran=0
commands=$("$tool" help | sed -n '/^commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || { echo "FAIL: no commands listed"; exit 1; }
man="$root/tools/blobtool/blobtool.1.in"
for cmd in $commands; do
  sed -n '/^\.SH COMMANDS/,/^\.SH COMMON/p' "$man" | grep -qw -- "$cmd" || { echo "FAIL: the man page lacks $cmd"; fail=1; }
  dir="$work/$cmd"; mkdir -p "$dir"
  ln -s "$root/samples" "$dir/samples"; ln -s "$root/tests" "$dir/tests"
  examples=$("$tool" "$cmd" --help | sed -n '/^example/,$p' | sed -n 's/^  \$ //p')
  if [ -z "$examples" ]; then echo "FAIL: $cmd --help has no example"; fail=1; continue; fi
  while IFS= read -r line; do
    ran=$((ran + 1))
    if (cd "$dir" && bash -o pipefail -c "$line") >"$work/out" 2>&1; then
      echo "ok: $line"
    else
      echo "FAIL: $cmd example: $line"; cat "$work/out"; fail=1
    fi
  done <<<"$examples"
done
echo "$ran examples run"
exit $fail
