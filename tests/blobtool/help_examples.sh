#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every example of every 'blobtool CMD --help' runs as printed from the
# project root, after the README's "First steps" (so that their out/ and
# blocks.rlp exist, as they do for a user who followed them), and the man page
# carries every command's --help text. The lines of an example section that
# start with "$ " are the commands; each command's examples run in order, in a
# fresh folder that looks like the project root (samples/ and tests/ linked
# in), with blobtool on PATH.
#   help_examples.sh BLOBTOOL ROOT MANPAGE
set -uo pipefail
tool="$1"; root="$(cd "$2" && pwd)"; man="$3"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
export PATH="$(cd "$(dirname "$tool")" && pwd):$PATH"
fail=0; ran=0
commands=$("$tool" help | sed -n '/^commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || { echo "FAIL: no commands listed"; exit 1; }
# The README's first steps, with blobtool on PATH; scripts/demo built it already.
first=$(sed -n '/^## First steps/,/^## /p' "$root/README.md" | sed -n 's/^    //p' | grep -v '^scripts/demo$' |
  sed 's#^build/tools/blobtool/blobtool #blobtool #')
[ -n "$first" ] || { echo "FAIL: no first steps in the README"; exit 1; }
for cmd in $commands; do
  grep -qx "\.SS $cmd" "$man" || { echo "FAIL: the man page lacks $cmd"; fail=1; }
  "$tool" "$cmd" --help | sed 's/-/\\-/g' | grep -vF "$(printf '\\&')" | while IFS= read -r line; do
    [ -z "$line" ] || grep -qxF -- "$line" "$man" || { echo "FAIL: the man page lacks '$line' of $cmd --help"; exit 1; }
  done || fail=1
  dir="$work/$cmd"; mkdir -p "$dir"
  ln -s "$root/samples" "$dir/samples"; ln -s "$root/tests" "$dir/tests"
  (cd "$dir" && bash -e -o pipefail -c "$first") >"$work/out" 2>&1 || { echo "FAIL: first steps"; cat "$work/out"; fail=1; }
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
