#!/usr/bin/env bash
# Entry point of `make test`: see run_tests.py.
set -u
cd "$(dirname "$0")/.."
exec python3 tests/run_tests.py "$@"
