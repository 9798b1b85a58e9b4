#!/usr/bin/env bash
# check_exports.sh LIB EXPECTED: the library's defined dynamic symbols are
# exactly the names in EXPECTED (one per line, Mach-O style with a leading _).
set -euo pipefail
lib="$1"; expected="$2"
if [ "$(uname -s)" = Darwin ]; then
  actual=$(nm -gU "$lib" | awk '{print $3}' | sort)
else
  actual=$(nm -D --defined-only "$lib" | awk '{print "_" $3}' | sort)
fi
want=$(sort "$expected")
if [ "$actual" != "$want" ]; then
  echo "exported symbols differ from $expected:"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
echo "exports ok: $(echo "$actual" | wc -l | tr -d ' ') symbols"
