#!/usr/bin/env bash
# scripts/test-env leaves nothing behind: its folder, the keyring's files and the bus socket are
# gone once the command ends, whether it succeeded or failed, and its exit status is the command's.
#   tst_test_env.sh PATH/TO/scripts/test-env
set -uo pipefail
test_env=${1:?usage: tst_test_env.sh scripts/test-env}
parent=$(mktemp -d "${TMPDIR:-/tmp}/tst_test_env.XXXXXX")
trap 'rm -rf "$parent"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Run from outside any test environment, with its temporary folder in $parent.
run() { env -u KESTRUNE_TEST_ENV -u DBUS_SESSION_BUS_ADDRESS TMPDIR="$parent" "$test_env" "$@"; }

inside='
  # What the tests make: a temporary file and a runtime file (the keyring makes its own).
  touch "$TMPDIR/left-by-a-test" "$XDG_RUNTIME_DIR/socket-of-a-test" || exit 90
  echo "bus=$DBUS_SESSION_BUS_ADDRESS"
  echo "tmp=$TMPDIR"
  exit "$1"'

for code in 0 3; do
  out=$(run bash -c "$inside" bash "$code")
  status=$?
  [ "$status" -eq "$code" ] || fail "exit status $status, expected $code"
  case $out in *"bus=unix:path=$parent/"*) ;; *) fail "the bus does not listen in the private folder: $out" ;; esac
  case $out in *"tmp=$parent/"*) ;; *) fail "TMPDIR is not private: $out" ;; esac
  left=$(find "$parent" -mindepth 1)
  [ -z "$left" ] || fail "left behind after exit $code: $left"
done
echo "PASS: nothing left behind, exit status passed through"
