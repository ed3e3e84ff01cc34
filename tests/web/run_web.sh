#!/usr/bin/env bash
# Entry point of `make test-web`: the Node console suite (test-web-node) and, where the tree
# has it, the page's suite (test-web-page); each ends with "N passed, M failed", and so does
# this, with their sum. Fails when either fails or gives no count.
set -u
cd "$(dirname "$0")/../.."
passed=0
failed=0
for target in test-web-node test-web-page; do
  if [ "$target" = test-web-page ] && ! make -n test-web-page >/dev/null 2>&1; then
    echo "== $target: not in this tree"
    continue
  fi
  echo "== $target"
  log=$(mktemp)
  make --no-print-directory "$target" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  count=$(grep -E '^([A-Za-z]+: )?[0-9]+ passed, [0-9]+ failed' "$log" | tail -1)
  rm -f "$log"
  if [ -z "$count" ]; then
    echo "== $target gave no count (exit status $status)"
    failed=$((failed + 1))
    continue
  fi
  p=$(echo "$count" | sed -E 's/^([A-Za-z]+: )?([0-9]+) passed, ([0-9]+) failed.*/\2/')
  f=$(echo "$count" | sed -E 's/^([A-Za-z]+: )?([0-9]+) passed, ([0-9]+) failed.*/\3/')
  passed=$((passed + p))
  failed=$((failed + f))
  if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
