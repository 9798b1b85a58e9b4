# SPDX-License-Identifier: Apache-2.0
# Shared by blobtool's shell tests, sourced after `tool=...; root=...`: a
# scratch folder removed on exit, and the checks that record a failure in
# $fail and go on, so one run lists every failing case.
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }
expect() {  # expect CODE DESCRIPTION CMD...
  local want="$1" what="$2"; shift 2
  "$@" >"$work/out" 2>"$work/err"; local got=$?
  if [ "$got" != "$want" ]; then
    bad "$what: exit $got, want $want"; cat "$work/out" "$work/err"
  else
    echo "ok: $what"
  fi
}
has() { grep -q -- "$1" "$2" || { bad "$3 (no '$1' in $2)"; cat "$2"; }; }
