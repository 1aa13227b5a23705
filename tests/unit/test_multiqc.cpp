/*
 * Checks the names and contents of the two MultiQC files that describe a run. One test covers how
 * both names come from a single output path. The other two render the small fixture run as JSON
 * text, parse it back and pass it through a shared check of the section fields before looking at
 * their own figures. Parsing into ordered_json keeps the keys in written order, which the column
 * and stage order checks rely on.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "multiqc.h"
#include "run_fixtures.h"

namespace {

using json = nlohmann::ordered_json;

TEST(Multiqc, NamesOfTheTwoFilesAndTheSample) {
  struct {
    const char *path;
    bool ok;
    // The sample is the file name without directory and suffix, while the removals path keeps the
    // directory: qc/2024/s1.filtered_mqc.json gives s1.filtered and
    // qc/2024/s1.filtered_removals_mqc.json.
    const char *sample, *removals;
  } cases[] = {
      {"runA_mqc.json", true, "runA", "runA_removals_mqc.json"},
      {"qc/2024/s1.filtered_mqc.json", true, "s1.filtered", "qc/2024/s1.filtered_removals_mqc.json"},
      {"./x_mqc.json", true, "x", "./x_removals_mqc.json"},
      {"_mqc.json", false, "", ""},      // no sample name
      {"qc/_mqc.json", false, "", ""},
      {"run.json", false, "", ""},       // MultiQC would not find it
      {"run_mqc.json.gz", false, "", ""},
      {"run_mqc.JSON", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto &c : cases) {
    std::string sample = "?", removals = "?";
    EXPECT_EQ(MultiqcNames(c.path, &sample, &removals), c.ok) << c.path;
    // For a refused path only the return value is checked, not what the outputs hold.
    if (!c.ok) continue;
    EXPECT_EQ(sample, c.sample);
    EXPECT_EQ(removals, c.removals);
  }
}

// Both files belong to the section "ovsift" and hold one sample: the files of several
// runs add up to one table and one bar graph.
void ExpectSection(const json &j, const char *id, const char *plot) {
  EXPECT_EQ(j.at("id"), id);
  EXPECT_EQ(j.at("parent_id"), "ovsift");
  EXPECT_EQ(j.at("parent_name"), "ovsift");
  EXPECT_EQ(j.at("plot_type"), plot);
  EXPECT_FALSE(j.at("section_name").get<std::string>().empty());
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(j.at("data").size(), 1u);
  EXPECT_TRUE(j.at("data").contains("runA"));
}

TEST(Multiqc, TableOfTheMainFigures) {
  runfix::SmallRun run;
  const json j = json::parse(MultiqcTableJson(run.r, run.run, "runA"));
  ExpectSection(j, "ovsift_run", "table");
  const json &row = j.at("data").at("runA");
  const json expected = {{"fasta_reads", 5},    {"overlap_lines", 12}, {"overlaps_loaded", 4},
                         {"reads_kept", 2},     {"overlaps_kept", 2},  {"reads_removed", 6},
                         {"minpci", 97.5},      {"minovl", 1000},      {"minseqlen", 3000},
                         {"minwing", 1000}};
  for (const auto &e : expected.items()) EXPECT_EQ(row.at(e.key()), e.value()) << e.key();
  // Time and memory differ from run to run, so only their type is checked.
  EXPECT_TRUE(row.at("wall_seconds").is_number());
  EXPECT_TRUE(row.at("peak_memory_mb").is_number());
  // Every column has a header with a title, in the order of the row.
  const json &headers = j.at("headers");
  // The loop below tests only the row's end, so unequal sizes must stop the test before h can run
  // past the headers.
  ASSERT_EQ(headers.size(), row.size());
  auto h = headers.begin();
  for (auto c = row.begin(); c != row.end(); ++c, ++h) {
    EXPECT_EQ(h.key(), c.key());
    EXPECT_FALSE(h.value().at("title").get<std::string>().empty()) << c.key();
  }
}

TEST(Multiqc, BarGraphOfTheRemovalsByStage) {
  runfix::SmallRun run;
  const json j = json::parse(MultiqcRemovalsJson(run.run, "runA"));
  ExpectSection(j, "ovsift_removals", "bargraph");
  // Every stage, in the run's order, a category.
  const json &cats = j.at("categories");
  // Equal sizes also keep st within the valid stages in the loop below.
  ASSERT_EQ(cats.size(), static_cast<size_t>(kStageCount));
  int st = 0;
  for (auto c = cats.begin(); c != cats.end(); ++c, ++st)
    EXPECT_EQ(c.key(), StageName(static_cast<stage_t>(st)));
  const json &bar = j.at("data").at("runA");
  EXPECT_EQ(bar.at("loading"), 2);
  EXPECT_EQ(bar.at("reciprocity"), 4);  // no-reciprocal 1, partner-removed 3
  EXPECT_EQ(bar.at("validation"), 0);
  // Summing every stage shows that no removal is missing from the graph or counted twice.
  long long sum = 0;
  for (const auto &v : bar) sum += v.get<long long>();
  EXPECT_EQ(sum, run.counts.total);
}

}  // namespace
