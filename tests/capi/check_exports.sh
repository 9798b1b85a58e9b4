#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_exports.sh LIB EXPECTED PREFIX: the library's defined dynamic symbols
# are exactly the names in EXPECTED (one per line, Mach-O style with a leading
# _), and every name beyond the process-wide functions carries PREFIX, so the
# two libraries share no name but those. On ELF, no dynamic relocation of the
# library refers to one of its own exported functions: its calls to them are
# bound at link time, so a program that links both libraries (each exports
# Init and Error) cannot divert one library's calls into the other.
set -euo pipefail
lib="$1"; expected="$2"; prefix="$3"
legacy="_Init _Reset _Write _CanWrite _Error _StartNewBatch _Len _Bytes _WorstCompressedBlockSize
_WorstCompressedTxSize _RawCompressedSize _LoadDictionaries _Decompress"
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
for name in $actual; do
  case " $(echo $legacy) " in *" $name "*) continue ;; esac
  case "$name" in "_$prefix"*) ;; *) echo "exported name without the prefix $prefix: $name"; exit 1 ;; esac
done
if [ "$(uname -s)" != Darwin ]; then
  names=$(echo "$actual" | sed 's/^_//' | paste -sd'|' -)
  if readelf -rW "$lib" | awk '{print $5}' | sed 's/@.*//' | grep -qxE "$names"; then
    echo "dynamic relocations against the library's own exports:"
    readelf -rW "$lib" | grep -wE "$names"
    exit 1
  fi
fi
echo "exports ok: $(echo "$actual" | wc -l | tr -d ' ') symbols"
