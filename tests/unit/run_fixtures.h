// A small finished run as the writers of the report, the page and the MultiQC files
// see it: settings and inputs, the summary of a load and two stages, removal counts
// and histograms. Texts that come from the command line hold characters that HTML
// must escape.
#ifndef OVSIFT_TESTS_RUN_FIXTURES_H
#define OVSIFT_TESTS_RUN_FIXTURES_H

#include <string>

#include "distributions.h"
#include "removals.h"
#include "report.h"
#include "stage_fixtures.h"
#include "summary.h"

namespace runfix {

// A file name that a careless page would turn into markup.
const char *const kOvlout = "runs/<b>A&B</b>\"'";
const char *const kReads = "reads <script>alert(1)</script>.fasta";

struct SmallRun {
  stagefix::Table tb{3};
  summary_t sum;
  report_t r;
  removalcounts_t counts;
  rundists_t dists;
  reportrun_t run;

  SmallRun() {
    using stagefix::Ovl;
    tb.Read(1, 5000).Add3(1, Ovl(2, 1200, 9950, 2800)).Add5(1, Ovl(3, 1500, 9700, 2000));
    tb.Read(2, 4000).Add5(2, Ovl(1, 1200, 9950, 3800));
    tb.Read(3, 3500).Add3(3, Ovl(1, 1500, 9700, 3500));
    char prog[] = "ovsift", a1[] = "--ovlout";
    std::string ovlout = kOvlout;
    char *argv[] = {prog, a1, &ovlout[0]};
    SummaryBegin(&sum, 3, argv);
    sum.have_fasta = true;
    sum.fasta.reads = 5;
    sum.fasta.bases = 21000;
    sum.fasta.short_reads = 1;
    sum.fasta.minseqlen = 3000;
    sum.have_load = true;
    sum.load.lines = 12;
    sum.load.rule[RULE_SHORT_QUERY - kFirstLoadRule] = 2;
    sum.load.rule[RULE_CONTAINMENT - kFirstLoadRule] = 5;
    sum.load.markers = 1;
    sum.load.loaded = 4;
    SummaryLoading(&sum, tb.t, tb.max, 1);
    SummaryStage(&sum, "wing check");
    SummaryStage(&sum, "reciprocity");
    tb[3].status = kRemoved;
    SummaryOutput(&sum, "out.05.validated.ovl");
    SummaryOutputWritten(&sum, 3, 2);
    SummaryClose(&sum);

    ReportSettingText(&r, "src", kReads);
    ReportSettingText(&r, "ovlout", kOvlout);
    ReportSettingInt(&r, "minwing", 1000);
    ReportSettingInt(&r, "minovl", 1000);
    ReportSettingInt(&r, "minseqlen", 3000);
    ReportSettingFloat(&r, "minpci", 97.5f);
    ReportSettingFlag(&r, "only-rbh", false);
    ReportSettingText(&r, "specificregions", nullptr);
    ReportInput(&r, "reads", kReads);

    counts.n[STAGE_LOADING][RULE_NO_LINE] = 2;
    counts.n[STAGE_RECIPROCITY][RULE_NO_RECIPROCAL] = 1;
    counts.n[STAGE_RECIPROCITY][RULE_PARTNER_REMOVED] = 3;
    counts.total = 6;

    dists.minpci = 97.5f;
    dists.minovl = 1000;
    dists.minseqlen = 3000;
    dists.minwing = 1000;
    for (int v : {9950, 9950, 9700, 9700, 9000, 7000}) HistAdd(&dists.loading.identity, v);
    for (int v : {1200, 1200, 1500, 1500, 400, 20000}) HistAdd(&dists.loading.overlap_length, v);
    for (int v : {5000, 4000, 3500, 2000, 6500}) HistAdd(&dists.loading.read_length, v);
    DistLoadedEnds(tb.t, tb.max, 1, &dists.loading);
    dists.final = DistHeld(tb.t, tb.max, 1);
    dists.have_final = true;

    run.summary = &sum;
    run.counts = &counts;
    run.dists = &dists;
    run.clock = SummaryClock(sum);
  }
};

}  // namespace runfix

#endif
