#!/usr/bin/env bash
# vitrd's command line as a process: --help byte for byte, and a refusal's streams and exit code
# (the error and the usage line on standard error, nothing on standard output).
set -u
vitrd=$1 help=$2
fail=0
out=$("$vitrd" --help; echo "rc=$?")
[[ "$out" == "$(cat "$help")"$'\n'"rc=0" ]] || { echo "--help differs from the fixture"; fail=1; }
"$vitrd" --help | cmp -s - "$help" || { echo "--help bytes differ"; fail=1; }
err=$("$vitrd" --zone 1,2 2>&1 >/dev/null)
rc=$("$vitrd" --zone 1,2 >/dev/null 2>&1; echo $?)
usage="usage: vitrd [options] (vitrd --help lists them)"
[[ "$err" == "--zone needs a value"$'\n'"$usage" && "$rc" == 2 ]] || { echo "refusal: '$err' rc=$rc"; fail=1; }
out=$("$vitrd" --nope 2>/dev/null)
[[ -z "$out" ]] || { echo "a refusal prints on standard output: '$out'"; fail=1; }
exit $fail
