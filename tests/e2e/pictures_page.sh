#!/usr/bin/env bash
# The run's HTML page (--webpage) in a real browser: the page of the example run,
# under a prefix that HTML must escape, is
#   - self-contained: it names no address or file outside itself (no http:, https:,
#     //, src=, href=, url(, @import), holds no script and no markup from the names;
#   - parsed by headless Chromium into its charts (--dump-dom): 13 SVG charts (the
#     overlap lines by what the load did, the stages, the removed reads, five
#     histograms at loading and five in the final output), each with bars of positive
#     size, and the eight thresholds (--minpci, --minovl, --minseqlen, --minwing, at
#     loading and at the end);
#   - drawn by Chromium (--screenshot) into a PNG that is not blank: read with netpbm
#     (pngtopnm, ppmhist), it holds more than 1% of pixels that are not white and the
#     fill colours of the charts, each on at least 100 pixels.
# Chromium and netpbm are installed by scripts/install-deps.sh: a missing program
# fails the test.
#
# Usage: pictures_page.sh PROGRAM EXAMPLES_FOLDER
set -uo pipefail
bin=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

browser=
for b in chromium chromium-browser; do
  command -v "$b" > /dev/null 2>&1 && browser=$b && break
done
[ -n "$browser" ] || fail "chromium is not installed (scripts/install-deps.sh installs it)"
for tool in pngtopnm ppmhist; do
  command -v "$tool" > /dev/null 2>&1 || fail "$tool is not installed (Debian netpbm)"
done

cd "$work" || exit 1
prefix='demo<b>&amp;'
"$bin" --src "$examples/preads4falcon.fasta.gz" --ovlin "$examples/preads.ovl.gz" \
  --ovlout "$prefix" --webpage page.html 2> stderr.txt || { cat stderr.txt; fail "the run failed"; }
[ -s page.html ] || fail "no page"
ls ./*ovsift-tmp* > /dev/null 2>&1 && fail "a temporary file was left"

# Nothing from outside, nothing unescaped.
for outside in 'http:' 'https:' '//' 'src=' 'href=' 'url(' '@import' '<script' '<link' '<img' \
               '<iframe' '<object' '<b>'; do
  grep -qiF -- "$outside" page.html && fail "the page holds >$outside<"
done
grep -qF 'demo&lt;b&gt;&amp;amp;' page.html || fail "the prefix is not in the page, escaped"

# A browser of its own for each call: a fresh profile, no network services.
run_browser() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" "$@" 2> "$work/browser.log"
}

# The charts as the browser parsed them.
run_browser --dump-dom "file://$work/page.html" > dom.html || { tail -5 browser.log; fail "chromium --dump-dom failed"; }
charts=$(grep -c '<svg class="chart"' dom.html)
[ "$charts" -eq 13 ] || fail "$charts charts in the parsed page, expected 13"
# Per chart: its bars of positive width and height.
empty=$(awk '
  /<svg class="chart"/ { inchart = 1; bars = 0; n++ }
  inchart && /<rect class="bar"/ {
    w = $0; sub(/.* width="/, "", w); sub(/".*/, "", w)
    h = $0; sub(/.* height="/, "", h); sub(/".*/, "", h)
    if (w + 0 > 0 && h + 0 > 0) bars++
  }
  inchart && /<\/svg>/ { inchart = 0; if (bars == 0) printf "%d ", n }
' dom.html)
[ -z "$empty" ] && [ "$(grep -c '<rect class="bar"' dom.html)" -gt 0 ] || fail "charts without bars: $empty"
marks=$(grep -c 'class="mark"' dom.html)
[ "$marks" -eq 8 ] || fail "$marks thresholds drawn, expected 8"

# The page as the browser drew it.
run_browser --screenshot="$work/page.png" --window-size=1200,3000 "file://$work/page.html" > /dev/null ||
  { tail -5 browser.log; fail "chromium --screenshot failed"; }
[ -s page.png ] || fail "no screenshot"
pngtopnm page.png > page.ppm || fail "pngtopnm cannot read the screenshot"
ppmhist -noheader page.ppm > colours.txt || fail "ppmhist cannot read the screenshot"
read -r total white <<< "$(awk '{ n += $5; if ($1 == 255 && $2 == 255 && $3 == 255) w += $5 } END { print n + 0, w + 0 }' colours.txt)"
[ "$total" -gt 0 ] || fail "the screenshot has no pixels"
[ $((100 * (total - white))) -gt "$total" ] || fail "the screenshot is blank: $white of $total pixels white"
# The fills of the charts: loading, final output, overlaps, removed reads.
for fill in '78 121 167' '89 161 79' '242 142 43' '225 87 89'; do
  pixels=$(awk -v c="$fill" '{ if ($1 " " $2 " " $3 == c) print $5 }' colours.txt)
  [ "${pixels:-0}" -ge 100 ] || fail "the colour $fill of a chart covers ${pixels:-0} pixels"
done
echo "ok: $charts charts, $marks thresholds, $((total - white)) of $total pixels drawn"
