# SPDX-License-Identifier: Apache-2.0
# Helpers shared by the scripts that run the Python and Go packages (sourced, not run).

# run_pytest ARGS...: pytest with an interpreter that has it (the Debian package
# installs it for /usr/bin/python3, which need not be the first python3 on PATH).
run_pytest() {
  local py
  for py in python3 /usr/bin/python3; do
    if command -v "$py" >/dev/null && "$py" -c 'import pytest' 2>/dev/null; then
      "$py" -m pytest "$@"
      return
    fi
  done
  if command -v pytest >/dev/null; then
    pytest "$@"
    return
  fi
  echo "pytest not found: run scripts/install-deps" >&2
  return 1
}

# go_env SCRATCH: the Go tool offline (no module downloads: the module has no
# requirements) and with its caches under SCRATCH unless the caller chose others.
go_env() {
  export GOPROXY=off GOTOOLCHAIN=local GOFLAGS="${GOFLAGS:--buildvcs=false}"
  export GOCACHE="${GOCACHE:-$1/go-cache}"
  [ -n "${GOPATH:-}" ] || [ -n "${HOME:-}" ] || export GOPATH="$1/gopath"
}
