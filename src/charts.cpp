/*
 * Builds two kinds of chart as SVG text: horizontal bars for labelled series, and a histogram with
 * threshold lines. Each builder fixes its layout in pixels, opens the element with SvgOpen,
 * appends shapes and captions in drawing order, so that later ones lie on top, and closes the
 * element itself. Captions and tooltips pass through HtmlEscape on the way. Nothing is kept
 * between calls.
 */
#include "charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char *kMarkColour = "#d62728";
const char *kAxisColour = "#444";

// A number of pixels (or an edge) as SVG takes it: at most one decimal.
std::string Px(double x) {
  char text[32];
  snprintf(text, sizeof text, "%.1f", x);
  std::string s = text;
  // Drops a zero decimal: 12.04 prints as "12.0" and becomes "12", while 12.5 keeps its digit.
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// An edge of a histogram for an axis label: percent as given ("97.5"), lengths and
// counts short ("850", "12.3k", "1.05M").
std::string EdgeText(const histogram_t &h, double edge) {
  char text[32];
  if (h.kind == HIST_IDENTITY || edge < 10000)
    snprintf(text, sizeof text, "%g", edge);
  else if (edge < 1e6)
    snprintf(text, sizeof text, "%.3gk", edge / 1e3);
  else if (edge < 1e9)
    snprintf(text, sizeof text, "%.3gM", edge / 1e6);
  else
    snprintf(text, sizeof text, "%.3gG", edge / 1e9);
  return text;
}

// A threshold's value as the command line gives it.
std::string MarkText(const histogram_t &h, double value) {
  char text[32];
  if (h.kind == HIST_IDENTITY)
    snprintf(text, sizeof text, "%g", value);
  else
    snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// The caption is escaped here, but extra goes into the tag as it stands, so it must be ready
// attribute markup with a leading space.
std::string Text(double x, double y, const std::string &text, const char *anchor = "start",
                 const char *extra = "") {
  return "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" text-anchor=\"" + anchor + "\"" + extra +
         ">" + HtmlEscape(text) + "</text>\n";
}

std::string Rect(double x, double y, double w, double h, const std::string &fill,
                 const std::string &tip) {
  return "<rect class=\"bar\" x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" width=\"" + Px(w) +
         "\" height=\"" + Px(h) + "\" fill=\"" + fill + "\"><title>" + HtmlEscape(tip) +
         "</title></rect>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char *colour,
                 const char *extra = "") {
  return "<line x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) +
         "\" stroke=\"" + colour + "\"" + extra + "/>\n";
}

// Leaves the svg element open: the caller appends the closing tag after its last shape.
std::string SvgOpen(double width, double height, const std::string &title) {
  return "<svg class=\"chart\" width=\"" + Px(width) + "\" height=\"" + Px(height) +
         "\" viewBox=\"0 0 " + Px(width) + " " + Px(height) + "\" role=\"img\">\n<title>" +
         HtmlEscape(title) + "</title>\n" +
         Text(4, 16, title, "start", " font-weight=\"bold\" font-size=\"13\"");
}

}  // namespace

std::string HtmlEscape(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of an inserted entity is not escaped again;
  // replacing both quote marks makes the result fit for attribute values too.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Thousands(long long n) {
  const bool negative = n < 0;
  // Negating in unsigned arithmetic gives the right magnitude even for the smallest long long,
  // which has no positive counterpart.
  unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(n)
                                  : static_cast<unsigned long long>(n);
  std::string digits = std::to_string(v);
  std::string out;
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes in wherever a multiple of three digits remains: 1234567 gets one before 2 and
    // one before 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string SvgBars(const std::string &title, const std::vector<std::string> &labels,
                    const std::vector<series_t> &series) {
  const double width = 560, label_end = 176, bar_start = 182, bar_room = 300, bar_h = 12;
  // Several series need room for a legend. Two series and three rows give rows of 32 pixels and a
  // height of 46 + 96 + 6 = 148.
  const double top = series.size() > 1 ? 46 : 28;
  const double row_h = static_cast<double>(series.size()) * bar_h + 8;
  const double height = top + static_cast<double>(labels.size()) * row_h + 6;
  std::string svg = SvgOpen(width, height, title);
  if (series.size() > 1) {
    double x = bar_start;
    for (const series_t &s : series) {
      svg += "<rect x=\"" + Px(x) + "\" y=\"24\" width=\"12\" height=\"12\" fill=\"" + s.colour +
             "\"/>\n";
      svg += Text(x + 16, 34, s.name);
      // The swatch and gaps take 24 pixels and each byte of the name an estimated 7.5, since the
      // text is not measured.
      x += 24 + 7.5 * static_cast<double>(s.name.size());
    }
  }
  // Each series is scaled to its own largest value, so bar lengths compare rows within a series,
  // not one series with another.
  std::vector<long long> largest;
  for (const series_t &s : series) {
    long long m = 0;
    for (long long v : s.values) m = std::max(m, v);
    largest.push_back(m);
  }
  for (size_t row = 0; row < labels.size(); row++) {
    const double y = top + static_cast<double>(row) * row_h;
    svg += Text(label_end, y + row_h / 2 + 1, labels[row], "end");
    for (size_t k = 0; k < series.size(); k++) {
      const series_t &s = series[k];
      const long long v = row < s.values.size() ? s.values[row] : 0;
      const double by = y + 4 + static_cast<double>(k) * bar_h;
      double w = 0;
      if (v > 0 && largest[k] > 0) {
        // With a largest value of 200, 50 gives 75 pixels; tiny positive values still get one
        // pixel so that they stay visible.
        w = std::max(1.0, bar_room * static_cast<double>(v) / static_cast<double>(largest[k]));
        svg += Rect(bar_start, by, w, bar_h - 2, s.colour,
                    labels[row] + ", " + s.name + ": " + Thousands(v));
      }
      svg += Text(bar_start + w + 4, by + bar_h - 4, Thousands(v), "start", " font-size=\"11\"");
    }
  }
  svg += Line(bar_start, top, bar_start, height - 6, kAxisColour);
  svg += "</svg>\n";
  return svg;
}

std::string SvgHistogram(const histview_t &v, const std::string &colour) {
  const histogram_t &h = *v.h;
  const double width = 380, height = 250, x0 = 58, x1 = 366, y0 = 46, y1 = 190;
  std::vector<double> marks;
  for (const histmark_t &m : v.marks) marks.push_back(m.value);
  int first = 0, last = 0;
  HistShownBins(h, marks, &first, &last);
  const int shown = last - first + 1;
  const double bw = (x1 - x0) / shown;
  // Counts of bins outside first..last join the histogram's own below and above totals, to be
  // reported under the axis; top is the largest shown count and sets the vertical scale.
  long long top = 0, below = h.below, above = h.above;
  for (int i = 0; i < HistBins(h); i++) {
    if (i < first)
      below += h.n[i];
    else if (i > last)
      above += h.n[i];
    else
      top = std::max(top, h.n[i]);
  }
  std::string svg = SvgOpen(width, height, v.title);
  for (int i = first; i <= last; i++) {
    if (h.n[i] == 0) continue;
    const double bh = std::max(1.0, (y1 - y0) * static_cast<double>(h.n[i]) / static_cast<double>(top));
    const double x = x0 + (i - first) * bw;
    svg += Rect(x, y1 - bh, std::max(1.0, bw - (bw > 3 ? 1 : 0)), bh, colour,
                EdgeText(h, HistEdge(h, i)) + " to " + EdgeText(h, HistEdge(h, i + 1)) + " " +
                    v.unit + ": " + Thousands(h.n[i]));
  }
  if (top == 0) svg += Text((x0 + x1) / 2, (y0 + y1) / 2, "nothing counted", "middle");
  // Axes: the count at the top, half way and at 0; the edges, at most eleven of them.
  svg += Line(x0, y1, x1, y1, kAxisColour);
  svg += Line(x0, y0, x0, y1, kAxisColour);
  for (int k = 0; k <= 2 && top > 0; k++) {
    // Integer halving: a top of 5 gives 0, 2 and 5. The height follows the rounded count, so the
    // label 2 belongs to y 132.4, where a bar of 2 ends.
    const long long count = top * k / 2;
    const double y = y1 - (y1 - y0) * static_cast<double>(count) / static_cast<double>(top);
    svg += Text(x0 - 4, y + 4, Thousands(count), "end", " font-size=\"10\"");
  }
  // Doubles until at most eleven edges are labelled: 30 bins have 31 edges, so step goes from 1
  // through 2 to 4.
  int step = 1;
  while ((shown + 1 + step - 1) / step > 11) step *= 2;
  for (int i = first; i <= last + 1; i++) {
    // Tested on the bin number, not the distance from first, so for a given step the same edges
    // keep their labels when the shown range shifts.
    if (i % step != 0) continue;
    const double x = x0 + (i - first) * bw;
    svg += Line(x, y1, x, y1 + 4, kAxisColour);
    svg += Text(x, y1 + 15, EdgeText(h, HistEdge(h, i)), "middle", " font-size=\"10\"");
  }
  // Lengths and counts: one value per bin up to 8, bins growing by a quarter from there.
  std::string axis = v.unit;
  if (h.kind == HIST_LOG && HistEdge(h, first) >= 8)
    axis += " (log scale)";
  else if (h.kind == HIST_LOG && HistEdge(h, last + 1) > 8)
    axis += " (one value per bin up to 8, then log scale)";
  svg += Text((x0 + x1) / 2, y1 + 32, axis, "middle", " font-size=\"11\"");
  if (below > 0 || above > 0) {
    std::string outside;
    if (below > 0) outside += "below " + EdgeText(h, HistEdge(h, first)) + ": " + Thousands(below);
    if (above > 0) {
      if (!outside.empty()) outside += "; ";
      outside += "above " + EdgeText(h, HistEdge(h, last + 1)) + ": " + Thousands(above);
    }
    svg += Text((x0 + x1) / 2, y1 + 48, outside, "middle", " font-size=\"11\"");
  }
  // Thresholds: a dashed line where the value falls within its bin.
  for (const histmark_t &m : v.marks) {
    const int b = HistBinOf(h, m.value);
    const double lo = HistEdge(h, b), hi = HistEdge(h, b + 1);
    // Linear position inside the bin, also on a log scale: 25 in a bin from 20 to 30 gives 0.5.
    // The clamp puts a value beyond the bin's edges on the nearer edge.
    double within = hi > lo ? (m.value - lo) / (hi - lo) : 0;
    within = std::min(1.0, std::max(0.0, within));
    const double x = x0 + (b - first + within) * bw;
    svg += Line(x, y0 - 6, x, y1, kMarkColour, " class=\"mark\" stroke-width=\"2\" stroke-dasharray=\"5,3\"");
    // Near either side the caption grows inwards: past x 306 it ends at the line, before 118 it
    // starts there.
    const char *anchor = x > x1 - 60 ? "end" : x < x0 + 60 ? "start" : "middle";
    svg += Text(x, y0 - 10, "--" + m.option + " " + MarkText(h, m.value), anchor,
                " font-size=\"11\" fill=\"#d62728\"");
  }
  svg += "</svg>\n";
  return svg;
}
