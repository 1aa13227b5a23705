#!/usr/bin/env bash
# Runs one row of the command-line table (cli_cases.tsv) and checks what ovsift did.
# Usage: run_cli_case.sh PROGRAM TABLE NAME VERSION
#
# A row is tab-separated:
#   name      the test name
#   status    the expected exit status
#   args      the command-line words after the program name, separated by single
#             blanks (no quoting; an empty cell for no argument)
#   stdout    the one line expected on standard output, or - when nothing may be
#             written there; @VERSION@ stands for the project version
#   lines...  lines that must appear on standard error, whole, in this order (other
#             lines may come between them); a cell that begins with ! gives the start
#             of a line that must not appear at all
# A row that expects a line on standard output (the version) expects nothing at all
# on standard error. Every other row checks that standard error begins with the echo
# of the command line and the revision line. Every row checks that no stage started,
# and that the run created no file and changed none: these rows all end before the
# work.
set -uo pipefail
bin=$1
table=$2
name=$3
version=$4
here=$(cd "$(dirname "$0")" && pwd)

row=$(awk -F'\t' -v n="$name" '$1 == n' "$table")
if [ "$(printf '%s\n' "$row" | grep -c .)" != 1 ]; then
  echo "FAIL: the table holds no single row named $name"
  exit 1
fi
# Split at tabs, keeping empty cells.
cells=()
rest=$row
while [[ $rest == *$'\t'* ]]; do
  cells+=("${rest%%$'\t'*}")
  rest=${rest#*$'\t'}
done
cells+=("$rest")
if [ ${#cells[@]} -lt 4 ]; then
  echo "FAIL: row $name has fewer than four cells"
  exit 1
fi
expected_status=${cells[1]}
args=()
[ -n "${cells[2]}" ] && read -r -a args <<< "${cells[2]}"
expected_stdout=${cells[3]//@VERSION@/$version}
expected_lines=("${cells[@]:4}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/run"
ln -s "$bin" "$work/bin/ovsift"
cp -R "$here/fixtures/." "$work/run/"
cd "$work/run"
before=$(find . -mindepth 1 | sort)
sums_before=$(find . -type f -exec md5sum {} + | sort -k2)

PATH="$work/bin:$PATH" ovsift "${args[@]}" > "$work/stdout" 2> "$work/stderr"
status=$?

fail=0
if [ "$status" != "$expected_status" ]; then
  echo "FAIL: exit status $status, expected $expected_status"
  fail=1
fi

if [ "$expected_stdout" = "-" ]; then
  if [ -s "$work/stdout" ]; then
    echo "FAIL: standard output should be empty"
    fail=1
  fi
elif [ "$(cat "$work/stdout")" != "$expected_stdout" ] || [ "$(wc -l < "$work/stdout")" != 1 ]; then
  echo "FAIL: standard output differs; expected the one line >$expected_stdout<"
  fail=1
fi

mapfile -t err < "$work/stderr"
if [ "$expected_stdout" != "-" ] && [ -s "$work/stderr" ]; then
  echo "FAIL: standard error should be empty when standard output carries the version"
  fail=1
fi
echo_line="ovsift "
for a in "${args[@]}"; do echo_line+="$a "; done
revision='^Revision: \$Rev: 539 \$ Compiled on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}, GCC=[0-9]+\.[0-9]+\.[0-9]+$'
if [ "$expected_stdout" = "-" ] &&
   { [ "${err[0]-}" != "$echo_line" ] || ! [[ ${err[1]-} =~ $revision ]] || [ "${err[2]-x}" != "" ]; }; then
  echo "FAIL: standard error does not begin with the echo of the command line and the revision line"
  fail=1
fi

# Wanted lines in order; unwanted line starts anywhere.
next=3
for want in "${expected_lines[@]}"; do
  if [[ $want == '!'* ]]; then
    for line in "${err[@]}"; do
      if [[ $line == "${want:1}"* ]]; then
        echo "FAIL: unexpected line on standard error: $line"
        fail=1
      fi
    done
    continue
  fi
  found=0
  while [ $next -lt ${#err[@]} ]; do
    next=$((next + 1))
    if [ "${err[next - 1]}" = "$want" ]; then
      found=1
      break
    fi
  done
  if [ $found = 0 ]; then
    echo "FAIL: missing on standard error (in this order): $want"
    fail=1
  fi
done
for line in "${err[@]}"; do
  if [[ $line == "DATE "* ]]; then
    echo "FAIL: a stage started: $line"
    fail=1
  fi
done

sums_after=$(echo "$sums_before" | awk '{print $2}' | while read -r f; do [ -f "$f" ] && md5sum "$f"; done | sort -k2)
if [ "$sums_after" != "$sums_before" ]; then
  echo "FAIL: a file that was there before the run has changed or disappeared"
  fail=1
fi
after=$(find . -mindepth 1 | sort)
if [ "$after" != "$before" ]; then
  echo "FAIL: files created:"
  comm -13 <(echo "$before") <(echo "$after")
  fail=1
fi

if [ $fail -ne 0 ]; then
  echo "--- standard output ---"
  cat "$work/stdout"
  echo "--- standard error ---"
  cat "$work/stderr"
  exit 1
fi
echo "ok"
