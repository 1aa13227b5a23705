#!/usr/bin/env bash
# The test converters against records worked out by hand: paf2falcon.pl on the
# records of the PAF conversion's unit table (each record's reads renamed to a pair
# of numbers of its own, plus a record of one read with itself), at end slack 100
# and 0; falcon2paf.pl on a few lines (one record per pair of reads).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/fixtures
status=0
# Fields compared one space apart: FALCON prints the identity with "%5.2f".
fields() { awk '{ $1 = $1; print }'; }
for slack in 100 0; do
  got=$(perl "$here/paf2falcon.pl" --endslack $slack < "$fx/records.slack$slack.paf" 2> /tmp/paf2falcon.$$.err | fields)
  want=$(fields < "$fx/records.slack$slack.ovl")
  if [ "$got" != "$want" ]; then
    echo "FAIL: paf2falcon.pl --endslack $slack"
    diff <(echo "$want") <(echo "$got")
    status=1
  fi
done
# 20 records at slack 100: one of one read with itself, four lines internal.
counts=$(perl "$here/paf2falcon.pl" < "$fx/records.slack100.paf" 2>&1 >/dev/null)
if [ "$counts" != "paf2falcon: 20 records, 34 lines, 1 self records, 4 internal matches" ]; then
  echo "FAIL: paf2falcon.pl counts: $counts"
  status=1
fi
rm -f /tmp/paf2falcon.$$.err
got=$(perl "$here/falcon2paf.pl" < "$fx/pairs.ovl" 2>/dev/null)
if [ "$got" != "$(cat "$fx/pairs.paf")" ]; then
  echo "FAIL: falcon2paf.pl"
  diff <(cat "$fx/pairs.paf") <(echo "$got")
  status=1
fi
[ $status -eq 0 ] && echo "PASS"
exit $status
