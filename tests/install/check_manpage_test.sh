#!/usr/bin/env bash
# The manual-page option check on small pages: each case gives a page, the names
# asked for, the exit status expected and the names its report must call missing.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_manpage.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A page whose OPTIONS section has items for --src (.TP, bold), --dump-wings
# (.TP, plain \-), --only-rbh (.IP) and --penalty_fact (.TQ under --minpci), and
# names --ncpus only in running text and --genomesize only in another section.
cat > "$work/page.1" <<'PAGE'
.TH T 1
.SH NAME
t \- test page
.SH SYNOPSIS
.B t \-\-genomesize
.I size
.SH OPTIONS
Words before the items name \-\-ncpus in running text.
.SS Group
.TP
.BI \-\-src " file"
The reads.
.TP 8
.\" a comment between .TP and its tag
\-\-dump\-wings
Dump.
.IP "\fB\-\-only\-rbh\fR" 4
Reciprocal only.
.TP
.B \-\-minpci
.TQ
.B \-\-penalty_fact
Identity.
.SH EXIT STATUS
.TP
.B \-\-genomesize
Not an option item: another section.
PAGE
printf '.TH T 1\n.SH NAME\nt \\- no options\n.SH DESCRIPTION\n\\-\\-src\n' > "$work/nooptions.1"

# page | names | status | missing names (blank-separated, in order)
cases=(
  "page.1|src dump-wings only-rbh minpci penalty_fact|0|"
  "page.1|src ncpus|1|ncpus"
  "page.1|genomesize src|1|genomesize"
  "page.1|dump wings src|1|dump wings"
  "page.1|only penalty minpc minpci|1|only penalty minpc"
  "page.1|dump-wings-x sr|1|dump-wings-x sr"
  "nooptions.1|src|2|"
  "absent.1|src|2|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r page names want_status want_missing <<< "$c"
  read -r -a namelist <<< "$names"
  set +e; "$check" "$work/$page" "${namelist[@]}" > "$work/out" 2> "$work/err"; status=$?; set -e
  got_missing=$(sed -n 's/^check_manpage: option --\([^ ]*\) has no item.*/\1/p' "$work/out" | tr '\n' ' ' | sed 's/ $//')
  if [ "$status" != "$want_status" ] || [ "$got_missing" != "$want_missing" ]; then
    echo "FAIL: $page [$names]: status $status (want $want_status), missing [$got_missing] (want [$want_missing])"
    cat "$work/out" "$work/err"
    failures=$((failures + 1))
  fi
done
# Without a name to check the script refuses to run.
if "$check" "$work/page.1" > /dev/null 2>&1; then echo "FAIL: ran without names"; failures=$((failures + 1)); fi
[ $failures -eq 0 ] || exit 1
echo ok
