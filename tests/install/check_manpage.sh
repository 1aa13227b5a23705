#!/usr/bin/env bash
# check_manpage.sh MANPAGE OPTION...
# Checks that every OPTION has an item of its own in the OPTIONS section of the
# manual page, and that the item agrees with the option table. An OPTION is
# NAME, NAME|VALUE or NAME|VALUE|DEFAULT (a VALUE may hold bars: "falcon|paf"):
#   - the item's tag (the line after .TP or .TQ, or the arguments of .IP) holds
#     "--NAME" (written \-\-NAME in the page, font escapes allowed); a name in the
#     running text of a section does not count, nor does a longer option that begins
#     with NAME;
#   - VALUE empty (a flag): nothing follows --NAME in the tag; otherwise the word
#     after --NAME is VALUE, in any case (the page writes "file" in italics where
#     --help writes FILE);
#   - DEFAULT a number: the item's text says "Default DEFAULT" (the number whole,
#     "Default 3" does not match "Default 3.5"); any other DEFAULT ("none", "off",
#     "mandatory") or none: the item states no numeric default.
# Prints one line per disagreement and fails; status 2 when the page cannot be read
# or has no OPTIONS section.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: check_manpage.sh MANPAGE OPTION..." >&2
  exit 2
fi
page=$1
shift
if [ ! -r "$page" ]; then
  echo "check_manpage: cannot read $page" >&2
  exit 2
fi

# The items of the OPTIONS section, one a line: the tag, a tab, then the item's text
# (its lines joined by blanks), with the roff escapes that may surround or split an
# option name removed (fonts \fB, \f(CW, \f[I]; \&; \- is a dash) and the font macros
# of the text lines reduced to their words.
items=$(awk '
  function clean(s) {
    gsub(/\\f\[[^]]*\]/, "", s); gsub(/\\f\(../, "", s); gsub(/\\f./, "", s)
    gsub(/\\&/, "", s); gsub(/\\-/, "-", s); gsub(/\\\(mi/, "-", s); gsub(/"/, "", s)
    return s
  }
  function flush() { if (tag != "") print tag "\t" body; tag = ""; body = "" }
  /^\.SH/ { flush(); sect = $0; sub(/^\.SH[ \t]*/, "", sect); gsub(/"/, "", sect)
            inopt = (sect == "OPTIONS"); seen += inopt; next }
  !inopt { next }
  /^\.\\"/ { next }                      # a comment between .TP and its tag
  wanttag { t = clean($0); sub(/^\.[A-Z]+[ \t]+/, "", t)
            if (tq) { extra = t } else { tag = t }
            wanttag = 0; tq = 0
            if (extra != "") { print extra "\t" "(shares the text of the item above)"; extra = "" }
            next }
  /^\.TQ([ \t]|$)/ { wanttag = 1; tq = 1; next }
  /^\.TP([ \t]|$)/ { flush(); wanttag = 1; next }
  /^\.IP[ \t]/ { flush(); t = $0; sub(/^\.IP[ \t]+/, "", t)
                 # The tag is the first argument (quoted, or one word); an indent follows.
                 if (t ~ /^"/) { t = substr(t, 2); sub(/".*/, "", t) } else { sub(/[ \t].*/, "", t) }
                 tag = clean(t); next }
  /^\.(SS|PP|P|LP)([ \t]|$)/ { flush(); next }
  tag != "" { t = clean($0); sub(/^\.[A-Z]+[ \t]*/, "", t); body = body " " t }
  END { flush(); if (!seen) print "\001no-options-section" }
' "$page")
if [ "$items" = $'\001no-options-section' ] || [ -z "$items" ]; then
  echo "check_manpage: $page has no OPTIONS section with items" >&2
  exit 2
fi

faults=0
for wanted in "$@"; do
  # NAME|VALUE|DEFAULT: a VALUE of choices holds bars itself ("falcon|paf").
  name=${wanted%%|*} value="" default=""
  if [ "$name" != "$wanted" ]; then
    value=${wanted#*|}
    if [ "${value%|*}" != "$value" ]; then
      default=${value##*|}
      value=${value%|*}
    fi
  fi
  # The item whose tag holds "--NAME" bounded on both sides by a character that
  # cannot belong to a name: prints the rest of its tag after the name, a tab, its text.
  if ! found=$(awk -F'\t' -v want="--$name" '
      {
        line = $1
        while ((i = index(line, want)) > 0) {
          before = (i > 1) ? substr(line, i - 1, 1) : ""
          after = substr(line, i + length(want), 1)
          if (before !~ /[-A-Za-z0-9_]/ && after !~ /[-A-Za-z0-9_]/) {
            print substr(line, i + length(want)) "\t" $2; found = 1; exit
          }
          line = substr(line, i + 1)
        }
      }
      END { exit !found }' <<< "$items"); then
    echo "check_manpage: option --$name has no item in the OPTIONS section of $page"
    faults=$((faults + 1))
    continue
  fi
  rest=${found%%$'\t'*}
  text=${found#*$'\t'}
  read -r shown _ <<< "$rest" || true
  shown=${shown:-}
  if [ "${shown,,}" != "${value,,}" ]; then
    echo "check_manpage: option --$name: the item shows the value >$shown<, the option table >$value<"
    faults=$((faults + 1))
  fi
  stated=$(grep -oE 'Default [0-9][0-9.]*[0-9]|Default [0-9]' <<< "$text" | head -n 1 | sed 's/^Default //' || true)
  if [[ $default =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
    if [ "$stated" != "$default" ]; then
      echo "check_manpage: option --$name: the item states the default >${stated:-nothing}<, the option table >$default<"
      faults=$((faults + 1))
    fi
  elif [ -n "$stated" ]; then
    echo "check_manpage: option --$name: the item states the default >$stated<, the option table has none"
    faults=$((faults + 1))
  fi
done
if [ $faults -gt 0 ]; then
  echo "check_manpage: $faults disagreement(s) between the option table and $page"
  exit 1
fi
echo "check_manpage: all $# options documented in $page"
