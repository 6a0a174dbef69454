#!/usr/bin/env bash
# The log functions' formats are checked by the compiler: with warnings as errors, a call whose
# arguments do not match its format fails to build, on each of the three printing functions, and a
# matching call builds.
set -u
cxx=$1 common=$2
fail=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

compiles() {  # compiles BODY: 0 when the body builds; the diagnostics go to $scratch/diag
  printf '#include "log.h"\nusing namespace tzo::logging;\nvoid f(const char* s, int n) { (void)s; (void)n; %s; }\n' "$1" \
    >"$scratch/case.cpp"
  "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I "$common" "$scratch/case.cpp" 2>"$scratch/diag"
}

compiles 'say("t", Level::info, "%s %d", s, n); sayErr("t", Level::error, "%d", n); sayOnce("t", Level::warn, "%s", s)' ||
  { echo "matching formats do not build:"; cat "$scratch/diag"; fail=1; }
for body in 'say("t", Level::info, "%d", s)' 'sayErr("t", Level::error, "%s %s", s)' \
            'sayOnce("t", Level::warn, "%s", n)' 'say("t", Level::info, "%zu", n)'; do
  if compiles "$body"; then
    echo "builds although its format does not match: $body"
    fail=1
  elif ! grep -qE -- '-Werror(=|,-W)format' "$scratch/diag"; then
    echo "refused, but not for its format: $body"
    cat "$scratch/diag"
    fail=1
  fi
done
exit $fail
