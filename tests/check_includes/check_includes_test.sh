#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/check-includes on a tiny planted tree: package b includes a header
# of package a. Refused while b does not name a in its deps, and while a
# header of a is listed by no package; accepted once declared; a cycle
# between the two packages is refused too.
#   check_includes_test.sh CHECK_INCLUDES
set -euo pipefail
check="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/a" "$tmp/src/b"
printf '#pragma once\nint a();\n' >"$tmp/src/a/a.hpp"
printf '#include "a/a.hpp"\nint a() { return 1; }\n' >"$tmp/src/a/a.cpp"
printf '#pragma once\nint b();\n' >"$tmp/src/b/b.hpp"
printf '#include "b/b.hpp"\n#include "a/a.hpp"\nint b() { return a(); }\n' >"$tmp/src/b/b.cpp"
packages() {  # the deps of blob_b, then the headers of blob_a
  printf 'blob_a\ta\ta.cpp\t%s\t\nblob_b\tb\tb.cpp\tb.hpp\t%s\n' "$2" "$1" >"$tmp/packages.txt"
}
fail=0
expect() {  # expect STATUS MESSAGE-PART
  local status=0 out
  out="$("$check" "$tmp/src" "$tmp/packages.txt" 2>&1)" || status=$?
  if [ "$status" != "$1" ] || ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL: want status $1 and \"$2\", got status $status:"
    echo "$out"
    fail=1
  else
    echo "ok: $out"
  fi
}

packages "" "a.hpp"
expect 1 'b/b.cpp: includes a/a.hpp of blob_a, which blob_b does not name in DEPS'
packages "blob_a" ""
expect 1 'a/a.hpp: listed by no package of its folder'
packages "blob_a" "a.hpp"
expect 0 'every include declared'
printf '#pragma once\n#include "b/b.hpp"\nint a();\n' >"$tmp/src/a/a.hpp"
expect 1 'the package include graph of src/ has a cycle: a -> b -> a'
exit "$fail"
