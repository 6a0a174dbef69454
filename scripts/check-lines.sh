# The one-line report of the check scripts (check-arm64.sh, check-gpu-shim.sh), sourced where the
# check's clock starts: `step TITLE` heads a stage with the seconds since, `report ok|FAIL|skip WHAT`
# prints a line and counts it, `await_builds SUFFIX PID:NAME...` waits for builds started in the
# background and reports each (its errors from $out/NAME.log when it failed), ending the check
# when any failed.
failures=0
passes=0
skips=0
t0=$(date +%s)
step() { echo "== $* ($(($(date +%s) - t0)) s)"; }
report() {
  case $1 in ok) passes=$((passes + 1)) ;; FAIL) failures=$((failures + 1)) ;; skip) skips=$((skips + 1)) ;; esac
  printf '%-4s %s\n' "$1" "$2"
}
await_builds() {
  local suffix=$1 b
  shift
  for b in "$@"; do
    if wait "${b%%:*}"; then
      report ok "${b#*:}$suffix"
    else
      report FAIL "${b#*:}$suffix"
      grep -E 'error|FAILED|mesa-shim' "$out/${b#*:}.log" | head -20 || tail -5 "$out/${b#*:}.log"
    fi
  done
  [[ $failures -eq 0 ]] || { echo "$passes passed, $failures failed"; exit 1; }
}
