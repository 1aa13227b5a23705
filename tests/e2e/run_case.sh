#!/usr/bin/env bash
# Runs one end-to-end case of ovsift and compares what it did with what the case
# expects. (Command-line and error cases that end before the work and need nothing
# but their arguments are rows of cli_cases.tsv instead, see run_cli_case.sh.)
# A case is a folder holding:
#   args      the command-line words, one per line (after the program name)
#   status    the expected exit status (0 when absent)
#   stderr    the expected standard error, with time stamps, memory figures, the
#             build stamp, process identifiers, the names of temporary files and
#             the decompressor found on PATH masked (see mask below)
#   out/      the expected output files, compared byte for byte; no other file may
#             appear in the working folder
#   setup     optional bash script run in the working folder before the program
#             (e.g. to compress a fixture)
#   run       optional bash script that runs the program itself, in place of args
#             (for a case that needs the program's process identifier: exec keeps
#             the shell's $$)
# The working folder starts with a copy of tests/e2e/fixtures. The program is run as
# "ovsift" from PATH so that the echoed command line does not depend on the build.
set -uo pipefail
bin=$1
case_dir=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/run"
ln -s "$bin" "$work/bin/ovsift"
cp -R "$here/fixtures/." "$work/run/"
cd "$work/run"
if [ -f "$case_dir/setup" ]; then
  bash "$case_dir/setup" || { echo "FAIL: setup script failed"; exit 1; }
fi
before=$(find . -mindepth 1 | sort)
# Fingerprints of every file present before the run: none may change.
sums_before=$(find . -type f -exec md5sum {} + | sort -k2)

args=()
if [ -f "$case_dir/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < "$case_dir/args"
fi
if [ -f "$case_dir/run" ]; then
  PATH="$work/bin:$PATH" bash "$case_dir/run" 2> "$work/stderr"
else
  PATH="$work/bin:$PATH" ovsift "${args[@]}" 2> "$work/stderr"
fi
status=$?

mask() {
  sed -E \
    -e 's/^(DATE .*): [0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}$/\1: <time>/' \
    -e 's/max memory = [0-9]+ Mb/max memory = <mem> Mb/' \
    -e 's/^(Revision: \$Rev: 539 \$ Compiled on) [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}, GCC=[0-9]+\.[0-9]+\.[0-9]+$/\1 <date> at <time>, GCC=<gcc>/' \
    -e 's/\.[0-9]+\.specificregions\.bed/.<pid>.specificregions.bed/g' \
    -e 's/^(Note: decompressing .*) with [^ ]+$/\1 with <program>/' \
    -e 's/\.ovsift-tmp-[0-9]+-[a-z0-9]+/.ovsift-tmp-<pid>-<random>/g' \
    -e 's/^Summary: wall time [0-9.]+ s, CPU time [0-9.]+ s, peak memory [0-9.]+ MB$/Summary: wall time <t> s, CPU time <t> s, peak memory <mem> MB/'
}

fail=0
expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(cat "$case_dir/status")
if [ "$status" != "$expected_status" ]; then
  echo "FAIL: exit status $status, expected $expected_status"
  fail=1
fi
if [ -f "$case_dir/stderr" ]; then
  if ! diff -u "$case_dir/stderr" <(mask < "$work/stderr") > "$work/stderr.diff"; then
    echo "FAIL: standard error differs (expected vs. masked actual):"
    cat "$work/stderr.diff"
    fail=1
  fi
fi

if [ "$(echo "$sums_before" | awk '{print $2}' | while read -r f; do [ -f "$f" ] && md5sum "$f"; done | sort -k2)" != "$sums_before" ]; then
  echo "FAIL: a file that was there before the run has changed or disappeared"
  fail=1
fi

# Output files: exactly those of out/ (pid-named files compared under their masked name).
after=$(find . -mindepth 1 | sort)
created=$(comm -13 <(echo "$before") <(echo "$after") | sed -E 's/\.[0-9]+\.specificregions\.bed$/.<pid>.specificregions.bed/')
expected_files=""
if [ -d "$case_dir/out" ]; then
  expected_files=$(cd "$case_dir/out" && find . -mindepth 1 -type f | sort)
fi
if [ "$created" != "$expected_files" ]; then
  echo "FAIL: files created:"
  echo "${created:-  (none)}"
  echo "expected:"
  echo "${expected_files:-  (none)}"
  fail=1
fi
for f in $expected_files; do
  actual=$f
  case "$f" in
    *"<pid>"*) actual=$(ls ${f%%<pid>*}*${f##*<pid>} 2>/dev/null | head -n 1) ;;
  esac
  if [ -z "$actual" ] || ! cmp -s "$case_dir/out/$f" "$actual"; then
    echo "FAIL: $f differs from the expected file:"
    diff -u "$case_dir/out/$f" "${actual:-/dev/null}" | head -n 40
    fail=1
  fi
done

if [ $fail -ne 0 ]; then
  echo "--- raw standard error ---"
  cat "$work/stderr"
  exit 1
fi
echo "ok"
