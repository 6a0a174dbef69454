# One line per check for the install and package tests, sourced after `work` (a scratch directory)
# is set: `check WHAT COMMAND...` runs COMMAND and prints "ok WHAT" or "FAIL WHAT" with its output;
# `checks_done` prints the counts and fails when any check failed.
failures=0
passes=0
check() {
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passes=$((passes + 1))
    echo "ok   $what"
  else
    failures=$((failures + 1))
    echo "FAIL $what"
    sed 's/^/     /' "$work/out" | head -20
  fi
}
checks_done() {
  echo "$passes passed, $failures failed"
  [[ $failures -eq 0 ]]
}
