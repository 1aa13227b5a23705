// Charts as inline SVG for the run's HTML page (htmlpage.h): rectangles, lines and
// text placed in pixels, drawn by any browser with no script, font, style sheet or
// file from outside the page. Every text handed in is escaped.
//
// Each chart is one <svg class="chart"> element; each bar that shows a count is a
// <rect class="bar"> of positive width and height, and each threshold a <line
// class="mark">, so that a reader of the page (or a test) finds the data in it.
#ifndef OVSIFT_CHARTS_H
#define OVSIFT_CHARTS_H

#include <string>
#include <vector>

#include "histogram.h"

// The text with &, <, >, " and ' written as character references: safe in HTML text,
// in attribute values and in SVG.
std::string HtmlEscape(const std::string &text);

// A count with a comma between groups of three digits ("1,234,567").
std::string Thousands(long long n);

// One series of a bar chart: its name (for the legend), its fill colour (a CSS
// colour written by the program, never from the input) and one value per label.
struct series_t {
  std::string name;
  std::string colour;
  std::vector<long long> values;
};

// Horizontal bars: one row per label, in each row one bar per series, each series
// scaled to its own largest value (series of different sizes share the chart), with
// the value written after each bar; a legend when there are several series. A value
// of 0 draws no bar.
std::string SvgBars(const std::string &title, const std::vector<std::string> &labels,
                    const std::vector<series_t> &series);

// A histogram: one vertical bar per bin shown (HistShownBins), bins of equal width
// (so the log-spaced bins of lengths give a log axis), the x axis labelled at some
// edges, the y axis from 0 to the largest count, each threshold a dashed line with
// its option and value, and the values below and above the bins shown written under
// the axis when there are any.
std::string SvgHistogram(const histview_t &v, const std::string &colour);

#endif
