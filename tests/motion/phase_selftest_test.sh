#!/usr/bin/env bash
# `vitrd --selftest phase` as a process: its lines in order, a worst difference within 0.002, exit
# 0, and no lock file (it stops before the daemon would take its locks).
set -u
vitrd=$1
fail=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
prefix="selftest$$."
out=$("$vitrd" --selftest phase --out "$dir/out.json" --key-prefix "$prefix" 2>"$dir/err")
rc=$?
[[ $rc == 0 ]] || { echo "exit code $rc"; fail=1; }
[[ ! -s "$dir/err" ]] || { echo "stderr: $(cat "$dir/err")"; fail=1; }
mapfile -t lines <<<"$out"
want0="selftest phase: motion_tokens ed4e044810 (sheet-in d 0.50 settle 735 ms, sheet-out d 0.35 settle 514 ms, linear 250 / 350 ms, reduce 180 ms)"
[[ "${lines[0]}" == "$want0" ]] || { echo "first line: ${lines[0]}"; fail=1; }
names=("spring up (sheet-in)" "spring down (sheet-out)" "linear up (materialize-in)"
       "linear down (materialize-out)" "reduce motion up" "reduce motion down")
settle=(735 515 250 350 180 180)
for i in "${!names[@]}"; do
  line=${lines[$((i + 1))]}
  re="^  $(printf '%-30s' "${names[$i]}" | sed 's/[()]/\\&/g') max \|vitrd - table\| 0\.00[0-2][0-9], settles at ${settle[$i]} ms$"
  [[ "$line" =~ $re ]] || { echo "case line $((i + 1)): '$line'"; fail=1; }
done
last=${lines[7]}
[[ "$last" =~ ^selftest\ phase:\ PASS\ \(worst\ ([0-9.]+),\ limit\ 0\.002\)$ ]] || { echo "verdict: '$last'"; fail=1; }
worst=${BASH_REMATCH[1]:-1}
awk -v w="$worst" 'BEGIN { exit !(w <= 0.002) }' || { echo "worst $worst above 0.002"; fail=1; }
[[ ${#lines[@]} == 8 ]] || { echo "${#lines[@]} lines"; fail=1; }
for lock in "$dir/out.json.lock" "/dev/shm/tzo/${prefix}lock"; do
  [[ ! -e "$lock" ]] || { echo "created $lock"; fail=1; }
done
exit $fail
