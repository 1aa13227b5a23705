#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz/ and runs them one after the other.
#
#   tests/fuzz/run.sh SECONDS [HARNESS...]   run each harness for SECONDS seconds
#   tests/fuzz/run.sh merge [HARNESS...]     add to tests/fuzz/corpus/<h> the inputs
#                                            of build-fuzz/corpus/<h> that reach new
#                                            code (libFuzzer -merge=1)
# Harnesses: ovlline paramparser fasta anchors paf fastq piecelist (all when none
# is named).
#
# Each run reads the committed corpus and the committed failures
# (tests/fuzz/corpus/<h>, tests/fuzz/crashes/<h>) and writes the inputs it finds to
# build-fuzz/corpus/<h>; an input that makes a harness fail is kept as
# build-fuzz/crashes/<h>/crash-<sha1> (copy it to tests/fuzz/crashes/<h>/ once the
# fault is fixed, so that "make check" replays it). The log of each run is
# build-fuzz/logs/<h>.log. The exit status is 1 when a harness failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
all=(ovlline paramparser fasta anchors paf fastq piecelist)

usage() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
[ $# -ge 1 ] || usage
mode=$1
shift
if [ "$mode" != merge ] && ! [[ "$mode" =~ ^[0-9]+$ ]]; then usage; fi
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=("${all[@]}")
for h in "${harnesses[@]}"; do
  [[ " ${all[*]} " == *" $h "* ]] || { echo "run.sh: no harness named $h" >&2; exit 2; }
done

for tool in clang clang++; do
  command -v $tool >/dev/null || { echo "run.sh: $tool is missing (scripts/install-deps.sh fuzz)" >&2; exit 1; }
done

# Everything is instrumented for coverage; only the harnesses link libFuzzer itself.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVSIFT_WERROR=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
      -DOVSIFT_SANITIZE=address,undefined -DOVSIFT_FUZZ=ON >/dev/null || exit 1
targets=()
for h in "${harnesses[@]}"; do targets+=(--target "fuzz_$h"); done
cmake --build "$build" -j "${JOBS:-2}" "${targets[@]}" || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "$mode" = merge ]; then
  for h in "${harnesses[@]}"; do
    mkdir -p "$build/corpus/$h"
    before=$(ls "$here/corpus/$h" | wc -l)
    "$build/tests/fuzz/fuzz_$h" -merge=1 "$here/corpus/$h" "$build/corpus/$h" \
      > "$build/merge-$h.log" 2>&1 || { echo "merge of $h failed: $build/merge-$h.log" >&2; exit 1; }
    echo "$h: corpus $before -> $(ls "$here/corpus/$h" | wc -l) files"
  done
  exit 0
fi

seconds=$mode
mkdir -p "$build/logs"
failed=0
summary=()
for h in "${harnesses[@]}"; do
  mkdir -p "$build/corpus/$h" "$build/crashes/$h"
  # The committed failures of a harness, when it has any (git keeps no empty folder).
  seeds=("$here/corpus/$h")
  [ -d "$here/crashes/$h" ] && seeds+=("$here/crashes/$h")
  dict=()
  [ -f "$here/dict/$h.dict" ] && dict=(-dict="$here/dict/$h.dict")
  log=$build/logs/$h.log
  echo "== fuzz_$h for ${seconds}s (log: $log)"
  start=$(date -u +%FT%TZ)
  "$build/tests/fuzz/fuzz_$h" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
    -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$build/crashes/$h/" "${dict[@]}" \
    "$build/corpus/$h" "${seeds[@]}" > "$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1)
  found=$(ls "$build/corpus/$h" | wc -l)
  line="fuzz_$h: started $start, ${seconds}s, ${runs:-?} runs, ${cov:-cov: ?}, ${ft:-ft: ?}, $found files in build-fuzz/corpus/$h"
  if [ $rc -ne 0 ]; then
    failed=1
    line="$line, FAILED (status $rc): $(ls -t "$build/crashes/$h" | head -1)"
    grep -m1 -A3 -E 'FUZZ HARNESS FAILURE|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error' "$log"
  fi
  echo "$line"
  summary+=("$line")
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $failed
