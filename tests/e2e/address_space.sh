#!/usr/bin/env bash
# Under a limit on the address space (ulimit -v, as batch schedulers set it), a run
# that cannot have the memory it needs ends with a message that names what it was
# allocating, never killed by a signal (an abort when a thread's stack cannot be
# mapped) or silent: the example at --ncpus 1 and 2 (a thread beside the inflating
# reader) under limits from too small to enough. Some limit must end a run with the
# out-of-memory status, and the largest must let it finish.
#
#   address_space.sh OVSIFT EXAMPLES_DIR
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: address_space.sh OVSIFT EXAMPLES_DIR" >&2; exit 2; }
bin=$(realpath "$1")
examples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
oom=0
for n in 1 2; do
  last=
  for kb in $(seq 60000 2500 140000) 400000; do
    (ulimit -v "$kb"; exec "$bin" --src "$examples/preads4falcon.fasta.gz" --ovlin "$examples/preads.ovl.gz" \
      --ovlout "out.$n.$kb" --ncpus "$n") > /dev/null 2> err.txt
    status=$?
    last=$status
    case $status in
      0) ;;
      255)
        if grep -q '^ovsift/FATAL error: out of memory while allocating ' err.txt; then
          oom=$((oom + 1))
        else
          echo "FAIL: --ncpus $n, ulimit -v $kb: status 255 without the out-of-memory line:"; tail -n 3 err.txt; fail=1
        fi ;;
      1) grep -q 'FATAL error' err.txt ||
           { echo "FAIL: --ncpus $n, ulimit -v $kb: status 1 without a message:"; tail -n 3 err.txt; fail=1; } ;;
      *) echo "FAIL: --ncpus $n, ulimit -v $kb: status $status (a signal, or an abort):"; tail -n 3 err.txt; fail=1 ;;
    esac
  done
  [ "$last" = 0 ] || { echo "FAIL: --ncpus $n: the run under the largest limit ended with $last"; fail=1; }
done
[ "$oom" -gt 0 ] || { echo "FAIL: no limit ended a run with the out-of-memory status"; fail=1; }
[ $fail -eq 0 ] && echo "PASS ($oom runs ended out of memory)"
exit $fail
