#!/usr/bin/env bash
# check_manpage.sh MANPAGE NAME...
# Checks that every option NAME has an item of its own in the OPTIONS section of the
# manual page: a tag (the line after .TP or .TQ, or the arguments of .IP) that holds
# "--NAME" (written \-\-NAME in the page, font escapes allowed). A name in the running
# text of a section does not count, nor does a longer option that begins with NAME.
# Prints one line per missing option and fails; status 2 when the page cannot be read
# or has no OPTIONS section.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: check_manpage.sh MANPAGE NAME..." >&2
  exit 2
fi
page=$1
shift
if [ ! -r "$page" ]; then
  echo "check_manpage: cannot read $page" >&2
  exit 2
fi

# The item tags of the OPTIONS section, one a line, with the roff escapes that may
# surround or split an option name removed: fonts (\fB, \f(CW, \f[I]), \& and \-.
tags=$(awk '
  function clean(s) {
    gsub(/\\f\[[^]]*\]/, "", s); gsub(/\\f\(../, "", s); gsub(/\\f./, "", s)
    gsub(/\\&/, "", s); gsub(/\\-/, "-", s); gsub(/"/, "", s)
    return s
  }
  /^\.SH/ { sect = $0; sub(/^\.SH[ \t]*/, "", sect); gsub(/"/, "", sect)
            inopt = (sect == "OPTIONS"); seen += inopt; next }
  !inopt { next }
  /^\.\\"/ { next }                      # a comment between .TP and its tag
  wanttag { print clean($0); wanttag = 0; next }
  /^\.(TP|TQ)([ \t]|$)/ { wanttag = 1; next }
  /^\.IP[ \t]/ { print clean($0); next }
  END { if (!seen) print "\001no-options-section" }
' "$page")
if [ "$tags" = $'\001no-options-section' ] || [ -z "$tags" ]; then
  echo "check_manpage: $page has no OPTIONS section with items" >&2
  exit 2
fi

missing=0
for name in "$@"; do
  # "--NAME" bounded on both sides by a character that cannot belong to a name.
  if ! awk -v want="--$name" '
      {
        line = $0
        while ((i = index(line, want)) > 0) {
          before = (i > 1) ? substr(line, i - 1, 1) : ""
          after = substr(line, i + length(want), 1)
          if (before !~ /[-A-Za-z0-9_]/ && after !~ /[-A-Za-z0-9_]/) { found = 1; exit }
          line = substr(line, i + 1)
        }
      }
      END { exit !found }' <<< "$tags"; then
    echo "check_manpage: option --$name has no item in the OPTIONS section of $page"
    missing=$((missing + 1))
  fi
done
if [ $missing -gt 0 ]; then
  echo "check_manpage: $missing option(s) missing from $page"
  exit 1
fi
echo "check_manpage: all $# options documented in $page"
