# The input's accounting of a run, worked out from the loading rules alone (a
# reference for the program's "Summary: " lines): reads the FASTA file and the
# overlap file and prints the lines the summary should print.
# usage: awk -v minseqlen=N -v minovl=N -v minpci=X [-v spemode=N -v regions=FILE] \
#            -f load_accounting.awk FASTA OVERLAPS
# Both files plain. With `regions` (the anchor regions: id start end per line), the
# anchor test applies.
function touches(id, s, e,   k) {
  for (k = 1; k <= nreg[id + 0]; k++)
    if (rs[id + 0, k] <= e && re[id + 0, k] >= s) return 1
  return 0
}
function flushread() {
  if (inread) { reads++; bases += len; if (len < minseqlen) shortreads++ }
  inread = 0; len = 0
}
BEGIN {
  if (regions != "") {
    anchors = 1
    while ((getline line < regions) > 0) {
      n = split(line, f, /[ \t]+/)
      if (n < 3 || f[1] ~ /^#/) continue
      id = f[1] + 0; nreg[id]++; rs[id, nreg[id]] = f[2] + 0; re[id, nreg[id]] = f[3] + 0
    }
  }
  split("short-query short-target containment-line outside-anchors low-identity target-overhang short-overlap", names, " ")
}
FNR == 1 { file++ }
file == 1 {
  if ($0 ~ /^>/) { flushread(); inread = 1; next }
  line = $0; sub(/\r$/, "", line); gsub(/[ \t]/, "", line); len += length(line)
  next
}
file == 2 {
  lines++
  if ($0 ~ /^[ \t\r]*$/) { blank++; next }
  if ($0 ~ /^---[ \t\r]*$/) { markers++; next }
  q = $1; t = $2; idt = $4; qs = $6 + 0; qe = $7 + 0; ql = $8 + 0; ts = $10 + 0; te = $11 + 0; tl = $12 + 0; type = $13
  if (ql < minseqlen) { aside["short-query"]++; next }
  if (tl < minseqlen) { aside["short-target"]++; next }
  if (type ~ /contain/) { aside["containment-line"]++; next }
  if (anchors) {
    touching = touches(q, qs, qe)
    if (!(spemode <= 1 && touching == 1)) touching += touches(t, ts, te)
    if (touching < spemode) { aside["outside-anchors"]++; next }
  }
  if (idt + 0 < minpci + 0) { aside["low-identity"]++; next }
  if (tl + ts - te < 0) { aside["target-overhang"]++; next }
  if (qe - qs < minovl) { aside["short-overlap"]++; next }
  if (qe == ql || qs == 0) loaded++; else neither++
}
END {
  flushread()
  printf "Summary: FASTA reads %d, bases %d, shorter than --minseqlen %d: %d\n", reads, bases, minseqlen, shortreads
  printf "Summary: %-40s %12d\n", "overlap lines read", lines
  for (k = 1; k <= 7; k++) {
    if (names[k] == "outside-anchors" && !anchors) continue
    printf "Summary: %-40s %12d\n", "  set aside: " names[k], aside[names[k]]
  }
  printf "Summary: %-40s %12d\n", "  reaching neither end", neither
  printf "Summary: %-40s %12d\n", "  end marker", markers
  printf "Summary: %-40s %12d\n", "  blank", blank
  printf "Summary: %-40s %12d\n", "  loaded", loaded
}
