# The parts of ovsift's standard error that differ from one run to another of the
# same command (time stamps, memory figures, the build stamp, the closing time line,
# the decompressor found on PATH, process identifiers and temporary names), masked so
# that two runs can be compared line for line. Sourced by the scripts that compare
# runs with each other; --ncpus values are masked too.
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
