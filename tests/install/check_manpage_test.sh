#!/usr/bin/env bash
# The manual-page option check on small pages: each case gives a page, the options
# asked for (names, values, defaults), the exit status expected and the options its
# report must call missing or in disagreement.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_manpage.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A page whose OPTIONS section has items for --src (.TP, bold), --dump-wings
# (.TP, plain \-), --only-rbh (.IP) and --penalty_fact (.TQ under --minpci), items
# with values and defaults (--minwing n 1000, --slicex x 1.5, --explain id[,id...],
# --ncpus n 8), and names --genomesize only in another section.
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
.TP
.BI \-\-minwing " n"
Minimum wing.
Default 1000.
.TP
.BI \-\-slicex " x"
Slice coverage.
Default 1.5.
.TP
.BI \-\-explain " id\fR[\fB,\fIid\fR...]"
Reads to follow.
.TP
.BI \-\-ncpus " n"
Threads.
Default 8, capped.
.PP
Default 99 is said after the item, not in it.
.SH EXIT STATUS
.TP
.B \-\-genomesize
Not an option item: another section.
PAGE
printf '.TH T 1\n.SH NAME\nt \\- no options\n.SH DESCRIPTION\n\\-\\-src\n' > "$work/nooptions.1"

# page ; options (blank-separated, each NAME[|VALUE[|DEFAULT]]) ; status ; the
# options reported (blank-separated, in order: "--NAME" missing, "NAME:value" or
# "NAME:default" in disagreement)
cases=(
  "page.1;src|FILE dump-wings only-rbh minpci penalty_fact;0;"
  "page.1;src ncpus genomesize;1;src:value ncpus:value ncpus:default genomesize"
  "page.1;dump wings src|file;1;dump wings"
  "page.1;only penalty minpc minpci|X;1;only penalty minpc minpci:value"
  "page.1;dump-wings-x sr;1;dump-wings-x sr"
  # Values: the word after the name, in any case; a flag has none.
  "page.1;minwing|N|1000 slicex|X|1.5 explain|ID[,ID...]|none ncpus|N|8;0;"
  "page.1;minwing|X|1000 only-rbh|Y|off explain|ID|none;1;minwing:value only-rbh:value explain:value"
  "page.1;minwing|N slicex|X;1;minwing:default slicex:default"
  # Defaults: the number whole; none stated when the table has none.
  "page.1;minwing|N|100 slicex|X|1.5 ncpus|N|8;1;minwing:default"
  "page.1;slicex|X|1 ncpus|N|none src|FILE|mandatory;1;slicex:default ncpus:default"
  "page.1;minwing|N|1000.0;1;minwing:default"
  "nooptions.1;src;2;"
  "absent.1;src;2;"
)
for c in "${cases[@]}"; do
  [[ $c == '#'* ]] && continue
  IFS=';' read -r page options want_status want_reported <<< "$c"
  read -r -a optionlist <<< "$options"
  set +e; "$check" "$work/$page" "${optionlist[@]}" > "$work/out" 2> "$work/err"; status=$?; set -e
  got_reported=$(sed -n -e 's/^check_manpage: option --\([^ ]*\) has no item.*/--\1/p' \
                        -e 's/^check_manpage: option --\([^:]*\): the item shows the value.*/\1:value/p' \
                        -e 's/^check_manpage: option --\([^:]*\): the item states the default.*/\1:default/p' \
                        "$work/out" | sed 's/^--//' | tr '\n' ' ' | sed 's/ $//')
  want=$(sed 's/--//g' <<< "$want_reported")
  if [ "$status" != "$want_status" ] || [ "$got_reported" != "$want" ]; then
    echo "FAIL: $page [$options]: status $status (want $want_status), reported [$got_reported] (want [$want])"
    cat "$work/out" "$work/err"
    failures=$((failures + 1))
  fi
done
# Without a name to check the script refuses to run.
if "$check" "$work/page.1" > /dev/null 2>&1; then echo "FAIL: ran without names"; failures=$((failures + 1)); fi
[ $failures -eq 0 ] || exit 1
echo ok
