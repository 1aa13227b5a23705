# The parts of ovsift's standard error that differ from one run to another of the
# same command (time stamps, memory figures, the build stamp, the closing time line,
# the decompressor found on PATH, process identifiers and temporary names), masked so
# that two runs can be compared line for line. Sourced by the scripts that compare
# runs with each other; --ncpus values, and the thread count of the line that
# --oversubscribe adds, are masked too. Those scripts also share the way a run is
# made in a fresh copy of its files (run_copy) and the checks of a run against what
# it must give on its own (expect_*), so that runs that all fail alike never pass
# for runs that agree.
mask() {
  sed -E -e 's/^(DATE .*): [0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}$/\1: <time>/' \
    -e 's/max memory = [0-9]+ Mb/max memory = <mem> Mb/' \
    -e 's/--ncpus [0-9]+ /--ncpus <n> /' \
    -e 's/^Revision: .*$/Revision: <version>/' \
    -e 's/^Summary: wall time .*$/Summary: wall time <t>/' \
    -e 's/^(Note: decompressing .*) with [^ ]+$/\1 with <program>/' \
    -e 's/^Note: [0-9]+ threads on [0-9]+ usable processors \(--oversubscribe\)$/Note: <n> threads on <p> usable processors (--oversubscribe)/' \
    -e 's/\.ovsift-tmp-[0-9]+-[a-z0-9]+/.ovsift-tmp-<pid>-<random>/g' \
    -e 's/\.[0-9]+\.specificregions\.bed/.<pid>.specificregions.bed/g'
}

# run_copy DIR SRC SETUP OUT ARGS...: runs "$bin" ARGS in DIR, a fresh copy of SRC
# prepared by the script SETUP ("" for none). Leaves in DIR only the files the run
# made (a setup may compress with time stamps), the pid-named ones under the name the
# cases give them (".<pid>."); the run's standard error in OUT.raw, masked in
# OUT.err, and its exit status in OUT.status ("setup failed" when SETUP failed and
# the program did not run).
run_copy() {
  local d=$1 src=$2 setup=$3 out=$4
  shift 4
  mkdir -p "$d"
  cp -R "$src/." "$d/"
  if ! (cd "$d" && { [ -z "$setup" ] || bash "$setup"; }) > "$out.raw" 2>&1; then
    echo "setup failed" > "$out.status"
    mask < "$out.raw" > "$out.err"
    return
  fi
  (cd "$d" && find . -mindepth 1 | sort > "$out.before")
  (cd "$d" && "$bin" "$@" 2> "$out.raw"; echo $? > "$out.status")
  # What was there before: its files, then its folders the run left empty.
  (cd "$d" && while IFS= read -r f; do [ -d "$f" ] || rm -f "$f"; done < "$out.before" &&
    sort -r "$out.before" | while IFS= read -r f; do [ ! -d "$f" ] || rmdir "$f" 2> /dev/null; done; true)
  (cd "$d" && for f in *.[0-9]*.specificregions.bed; do
    [ -e "$f" ] && mv "$f" "${f%%.[0-9]*.specificregions.bed}.<pid>.specificregions.bed"
  done; true)
  mask < "$out.raw" > "$out.err"
}

# expect_status OUT STATUS WHAT: the run of OUT ended with STATUS; else says why,
# with the end of its standard error, and returns 1.
expect_status() {
  local got
  got=$(cat "$1.status")
  [ "$got" = "$2" ] && return 0
  echo "FAIL: $3: exit status $got, expected $2; its standard error ends:"
  tail -n 5 "$1.raw"
  return 1
}

# expect_threads OUT N WHAT: the run of OUT (given --oversubscribe) ran N threads, as
# its Note line tells; else says so and returns 1.
expect_threads() {
  grep -qx "Note: $2 threads on [0-9]* usable processors (--oversubscribe)" "$1.raw" && return 0
  echo "FAIL: $3: the run did not say it ran $2 threads:"
  grep '^Note: .* threads' "$1.raw" || echo "  (no thread line)"
  return 1
}

# expect_files DIR EXPECTED WHAT: the run left in DIR exactly the files of the folder
# EXPECTED ("" for none), byte for byte; else says how they differ and returns 1.
expect_files() {
  local dir=$1 want=$2 what=$3 diffs
  if [ -z "$want" ]; then
    diffs=$(cd "$dir" && find . -mindepth 1 | sort)
  else
    diffs=$(diff -r "$want" "$dir" 2>&1)
  fi
  [ -z "$diffs" ] && return 0
  echo "FAIL: $what: the files made differ from the expected ones:"
  echo "$diffs" | head -n 20
  return 1
}

# expect_lines DIR WHAT FILE...: each FILE is in DIR and holds a line other than an
# end marker ("---"); else says which does not and returns 1.
expect_lines() {
  local dir=$1 what=$2 f bad=0
  shift 2
  for f in "$@"; do
    if ! grep -qv '^---$' "$dir/$f" 2> /dev/null; then
      echo "FAIL: $what: no output $f, or one without a line"
      bad=1
    fi
  done
  return $bad
}

# expect_case_stderr OUT CASE WHAT: the run of OUT printed what the case folder CASE
# expects on standard error (its file "stderr", masked alike), the echo of the
# command line and the line that --oversubscribe adds aside.
expect_case_stderr() {
  local out=$1 case_dir=$2 what=$3 diffs
  [ -f "$case_dir/stderr" ] || return 0
  diffs=$(diff -u <(sed -E -e 's/^Revision: .*$/Revision: <version>/' \
                         -e 's/^Summary: wall time .*$/Summary: wall time <t>/' "$case_dir/stderr" |
                    tail -n +2) \
                  <(tail -n +2 "$out.err" |
                    grep -vx 'Note: <n> threads on <p> usable processors (--oversubscribe)'))
  [ -z "$diffs" ] && return 0
  echo "FAIL: $what: standard error differs from the case's (expected vs. masked actual):"
  echo "$diffs" | head -n 20
  return 1
}
