#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "charts.h"
#include "htmlpage.h"
#include "run_fixtures.h"

namespace {

int Count(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The number of attribute `name` in the element that begins at `at`, or -1.
double Attribute(const std::string &text, size_t at, const std::string &name) {
  const size_t end = text.find('>', at);
  const size_t a = text.find(" " + name + "=\"", at);
  if (a == std::string::npos || a > end) return -1;
  return atof(text.c_str() + a + name.size() + 3);
}

// The <rect class="bar"> elements of a text, with their width and height.
struct bar_t {
  double w, h;
};
std::vector<bar_t> Bars(const std::string &svg) {
  std::vector<bar_t> bars;
  const std::string open = "<rect class=\"bar\"";
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1))
    bars.push_back({Attribute(svg, at, "width"), Attribute(svg, at, "height")});
  return bars;
}

// The x of each threshold line.
std::vector<double> Marks(const std::string &svg) {
  std::vector<double> xs;
  for (size_t at = svg.find("<line "); at != std::string::npos; at = svg.find("<line ", at + 1)) {
    const size_t end = svg.find('>', at);
    if (svg.find("class=\"mark\"", at) < end) xs.push_back(Attribute(svg, at, "x1"));
  }
  return xs;
}

TEST(Charts, EscapeAndThousands) {
  struct {
    const char *in, *out;
  } escapes[] = {
      {"plain.ovl", "plain.ovl"},
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
      {"&amp;", "&amp;amp;"},
      {"", ""},
  };
  for (const auto &e : escapes) EXPECT_EQ(HtmlEscape(e.in), e.out);
  struct {
    long long n;
    const char *text;
  } numbers[] = {{0, "0"},       {999, "999"},           {1000, "1,000"},
                 {27652, "27,652"}, {1234567, "1,234,567"}, {-4500, "-4,500"}};
  for (const auto &c : numbers) EXPECT_EQ(Thousands(c.n), c.text);
}

TEST(Charts, BarsOnlyForPositiveValuesEachSeriesToItsOwnScale) {
  const std::string svg =
      SvgBars("t <1>", {"loading", "wing check", "x&y"},
              {{"reads", "#111", {100, 50, 0}}, {"overlaps", "#222", {4000, 4000, 1000}}});
  const std::vector<bar_t> bars = Bars(svg);
  ASSERT_EQ(bars.size(), 5u);  // the zero draws nothing
  EXPECT_DOUBLE_EQ(bars[0].w, bars[1].w);      // each series' largest value: full length
  EXPECT_DOUBLE_EQ(bars[2].w * 2, bars[0].w);  // 50 of 100
  EXPECT_DOUBLE_EQ(bars[3].w, bars[0].w);      // 4000 of 4000
  EXPECT_DOUBLE_EQ(bars[4].w * 4, bars[0].w);  // 1000 of 4000
  for (const bar_t &b : bars) EXPECT_GT(b.h, 0);
  EXPECT_NE(svg.find("t &lt;1&gt;"), std::string::npos);
  EXPECT_NE(svg.find(">x&amp;y<"), std::string::npos);
  EXPECT_NE(svg.find(">4,000<"), std::string::npos);
}

TEST(Charts, HistogramBarsPerFilledBinAndThresholdsInPlace) {
  histogram_t id = HistNew(HIST_IDENTITY);
  for (int v : {9700, 9720, 9950, 10000, 7000}) HistAdd(&id, v);
  struct {
    double mark;
    int bin;       // whose left edge the line is on
    double within;  // fraction of that bin
  } cases[] = {{97.0, 34, 0}, {97.25, 34, 0.5}, {80.0, 0, 0}, {100.0, 39, 1}};
  for (const auto &c : cases) {
    histview_t v = {"identity", "Identity", "percent", &id, {{"minpci", c.mark}}};
    const std::string svg = SvgHistogram(v, "#333");
    const std::vector<bar_t> bars = Bars(svg);
    ASSERT_EQ(bars.size(), 2u);  // bins 34 (two values) and 39 (two values)
    for (const bar_t &b : bars) EXPECT_GT(b.h, 0);
    EXPECT_DOUBLE_EQ(bars[0].h, bars[1].h);
    const std::vector<double> xs = Marks(svg);
    ASSERT_EQ(xs.size(), 1u);
    // The plot's 40 bins lie from x 58 to 366.
    EXPECT_NEAR(xs[0], 58 + (c.bin + c.within) * (366 - 58) / 40.0, 0.06) << c.mark;
    EXPECT_NE(svg.find("--minpci"), std::string::npos);
    EXPECT_NE(svg.find("below 80: 1"), std::string::npos);
  }
  // Nothing counted: the chart says so and draws no bar.
  histogram_t empty = HistNew(HIST_LOG);
  histview_t v = {"read_length", "Reads", "bases", &empty, {{"minseqlen", 3000}}};
  const std::string svg = SvgHistogram(v, "#333");
  EXPECT_TRUE(Bars(svg).empty());
  EXPECT_NE(svg.find("nothing counted"), std::string::npos);
  EXPECT_EQ(Marks(svg).size(), 1u);
}

TEST(HtmlPage, StandsAloneWithEveryChartAndEveryTextEscaped) {
  runfix::SmallRun run;
  const std::string page = HtmlPage(run.r, run.run);
  EXPECT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  // Nothing from outside: no address, no file, no script.
  for (const char *outside : {"http:", "https:", "//", "src=", "href=", "url(", "@import",
                              "<script", "<link", "<img", "<iframe", "<object"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  // The names from the command line, escaped wherever they appear.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("runs/&lt;b&gt;A&amp;B&lt;/b&gt;&quot;&#39;"), std::string::npos);
  EXPECT_NE(page.find("reads &lt;script&gt;alert(1)&lt;/script&gt;.fasta"), std::string::npos);
  // Charts: input accounting, stages, removed reads, and five distributions at
  // loading and five at the end; each with bars of data.
  const int charts = Count(page, "<svg class=\"chart\"");
  EXPECT_EQ(charts, 3 + 10);
  size_t at = 0;
  for (int k = 0; k < charts; k++) {
    const size_t open = page.find("<svg class=\"chart\"", at);
    const size_t close = page.find("</svg>", open);
    ASSERT_NE(close, std::string::npos);
    const std::string svg = page.substr(open, close - open);
    const std::vector<bar_t> bars = Bars(svg);
    EXPECT_FALSE(bars.empty()) << "chart " << k;
    for (const bar_t &b : bars) EXPECT_TRUE(b.w > 0 && b.h > 0) << "chart " << k;
    at = close;
  }
  // Thresholds: identity, overlap length, read length and wing, at loading and at the
  // end.
  EXPECT_EQ(Count(page, "class=\"mark\""), 8);
  // The tables: the settings, the stages, the removal counts.
  EXPECT_NE(page.find("<td>--minpci</td><td>97.5</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>wing check</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>reciprocity</td><td>partner-removed</td><td class=\"n\">3</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<td>set aside: containment-line</td><td class=\"n\">5</td>"),
            std::string::npos);
  EXPECT_NE(page.find("finished"), std::string::npos);
}

TEST(HtmlPage, AStoppedRunSaysWhereAndDrawsWhatItHas) {
  runfix::SmallRun run;
  run.run.outcome = RUN_STOPPED;
  run.run.counts = nullptr;
  run.dists.final = histset_t();  // nothing held
  const std::string page = HtmlPage(run.r, run.run);
  EXPECT_NE(page.find("stopped: no read survives the stage reciprocity"), std::string::npos);
  EXPECT_EQ(page.find("Removed reads"), std::string::npos);  // no counts, no section
  EXPECT_EQ(Count(page, "<svg class=\"chart\""), 2 + 10);
  EXPECT_EQ(Count(page, "nothing counted"), 5);  // the five final histograms
}

}  // namespace
