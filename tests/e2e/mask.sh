# The parts of ovsift's standard error that differ from one run to another of the
# same command (time stamps, memory figures, the build stamp, the closing time line,
# the decompressor found on PATH, process identifiers and temporary names), masked so
# that two runs can be compared line for line. Sourced by the scripts that compare
# runs with each other; --ncpus values are masked too. Those scripts also share the
# way a run is made in a fresh copy of its files (run_copy).
mask() {
  sed -E -e 's/^(DATE .*): [0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}$/\1: <time>/' \
    -e 's/max memory = [0-9]+ Mb/max memory = <mem> Mb/' \
    -e 's/--ncpus [0-9]+ /--ncpus <n> /' \
    -e 's/^Revision: .*$/Revision: <version>/' \
    -e 's/^Summary: wall time .*$/Summary: wall time <t>/' \
    -e 's/^(Note: decompressing .*) with [^ ]+$/\1 with <program>/' \
    -e 's/\.ovsift-tmp-[0-9]+-[a-z0-9]+/.ovsift-tmp-<pid>-<random>/g' \
    -e 's/\.[0-9]+\.specificregions\.bed/.<pid>.specificregions.bed/g'
}

# run_copy DIR SRC SETUP OUT ARGS...: runs "$bin" ARGS in DIR, a fresh copy of SRC
# prepared by the script SETUP ("" for none). Leaves in DIR only the files the run
# made (a setup may compress with time stamps), the pid-named ones under one name;
# the run's standard error, masked, in OUT.err and its exit status in OUT.status.
run_copy() {
  local d=$1 src=$2 setup=$3 out=$4
  shift 4
  mkdir -p "$d"
  cp -R "$src/." "$d/"
  (cd "$d" && { [ -z "$setup" ] || bash "$setup"; } && find . ! -type d | sort > "$out.before" &&
    "$bin" "$@" 2> "$out.raw"; echo $? > "$out.status")
  (cd "$d" && xargs -r rm -f < "$out.before")
  (cd "$d" && for f in *.[0-9]*.specificregions.bed; do
    [ -e "$f" ] && mv "$f" "${f%%.[0-9]*.specificregions.bed}.pid.specificregions.bed"
  done; true)
  mask < "$out.raw" > "$out.err"
}
