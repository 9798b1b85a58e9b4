# SPDX-License-Identifier: Apache-2.0
# Helpers shared by the scripts that run the Python, Go, Java and Rust packages (sourced, not run).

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

# run_junit BUILD_DIR LIB_DIRS: the Java tests compiled by `scripts/build-java --tests`
# on JUnit 5's console launcher, from the repository's root, with the libraries
# looked for in LIB_DIRS (the blobcodec.library.path property, `:`-separated).
run_junit() {
  local junit="${JUNIT_JAR:-/usr/share/java/junit-platform-console-standalone.jar}"
  java -Dblobcodec.library.path="$2" -jar "$junit" \
    --class-path "$1/java/blobcodec.jar:${JNA_JAR:-/usr/share/java/jna.jar}:$1/java/test-classes" \
    --select-package dev.blobcodec --disable-banner --disable-ansi-colors --details=summary --fail-if-no-tests
}

# cargo_env BUILD_DIR [LIB_DIRS]: CARGO (the cargo on PATH, else Debian's), the
# crates' target folder under BUILD_DIR, and (given LIB_DIRS) the loader path to
# them so test programs find the libraries.
cargo_env() {
  CARGO="$(command -v cargo || echo /usr/bin/cargo)"
  export CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$1/rust}"
  if [ -n "${2:-}" ]; then
    export LD_LIBRARY_PATH="${2}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    export DYLD_LIBRARY_PATH="$2${DYLD_LIBRARY_PATH:+:$DYLD_LIBRARY_PATH}"
  fi
}
