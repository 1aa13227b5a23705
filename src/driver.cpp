#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "anchors.h"
#include "compaction.h"
#include "contained.h"
#include "coverage.h"
#include "explain.h"
#include "fasta_utils.h"
#include "general/progressline.h"
#include "general/runlog.h"
#include "general/system.h"
#include "gzipreader.h"
#include "identity_filter.h"
#include "overlap_reader.h"
#include "overlap_writer.h"
#include "ovlpass.h"
#include "readranges.h"
#include "paramparser/paramparser.h"
#include "readtable.h"
#include "reciprocity.h"
#include "redundant.h"
#include "report.h"
#include "runfiles.h"
#include "settings.h"
#include "summary.h"
#include "validation.h"
#include "wings.h"

namespace {

// Everything a run holds; kept in one static record so that it stays reachable to
// the end of the process (nothing is freed before exit).
struct run_t {
  settings_t set;
  uint64_t genomesize;
  std::vector<fastaread_t> reads;
  uint32_t max;
  seqovl_t *table;
  UT_array **regions;
  int anchormode;
  std::string current;  // overlap file that the next dump reads
  std::string input;    // the ovlin file, never changes
  uint64_t peak_kb;
  double meancov;
  int maxcov;
  portance_t *order;
  int live;
  std::vector<containment_t> containments;  // the input's containment lines, from the load
  bool have_containments;
};
run_t g_run;

std::string OutputName(const char *ovlout, const char *suffix) { return std::string(ovlout) + suffix; }

void MemoryLine(const char *label) {
  InitMaxMemUsage(&g_run.peak_kb);
  fprintf(stderr, "%s, max memory = %d Mb\n", label, static_cast<int>(g_run.peak_kb / 1024));
}

void Dump(const std::string &name, bool becomes_current) {
  SummaryOutput(name.c_str());
  const dumpcount_t n = DumpOverlaps(g_run.current.c_str(), g_run.table, g_run.max, name.c_str(),
                                     g_run.set.minovl, g_run.set.minpci, 2);
  SummaryOutputWritten(n.lines, n.overlaps);
  if (becomes_current) g_run.current = name;
}

// The settings as this run uses them, and its inputs, for the report; asks for the
// report when the option names one.
void RecordForReport(const settings_t &set, const run_t &run, bool only_rbh, bool dump_postspe,
                     bool dump_wings, bool dump_nocont, bool computed) {
  ReportSettingText("src", set.src);
  ReportSettingText("ovlin", set.ovlin);
  ReportSettingText("ovlout", set.ovlout);
  ReportSettingInt("ncpus", OverlapPassThreads());
  ReportSettingFlag("oversubscribe", set.oversubscribe);
  ReportSettingInt("minwing", set.minwing);
  ReportSettingInt("minovl", set.minovl);
  ReportSettingInt("minseqlen", set.minseqlen);
  ReportSettingFloat("minpci", set.minpci);
  ReportSettingFloat("deltapci", set.deltapci);
  ReportSettingFlag("only-rbh", only_rbh);
  ReportSettingFlag("dump-wings", dump_wings);
  ReportSettingFlag("dump-nocont", dump_nocont);
  ReportSettingFlag("dump-postspe", dump_postspe);
  ReportSettingText("specificregions", set.specificregions);
  if (computed)
    ReportSettingInt("genomesize", static_cast<long long>(run.genomesize));
  else
    ReportSettingText("genomesize", nullptr);
  ReportSettingFloat("slicex", set.slicex);
  ReportSettingInt("spemode", set.spemode);
  ReportSettingText(OVSIFT_REPORT_OPTION, set.report);
  ReportInput("reads", set.src);
  ReportInput("overlaps", set.ovlin);
  if (set.specificregions != nullptr) ReportInput("anchor regions", set.specificregions);
  if (set.report != nullptr) ReportOpen(set.report);
}

}  // namespace

int OvsiftMain(int argc, char **argv) {
  // Standard error carries one line per overlap in validation: buffer it; the
  // progress lines flush it.
  static char errbuf[1 << 16];
  setvbuf(stderr, errbuf, _IOFBF, sizeof errbuf);
  ProgressInit();
  SummaryBegin(argc, argv);

  run_t &run = g_run;
  const settings_t &set = run.set;
  // Command line: echo, parse, defaults, value checks, mandatory files.
  if (!ReadSettings(argc, argv, &run.set)) return 0;
  const int threads = SetOverlapPassThreads(set.ncpus, set.oversubscribe);
  if (set.oversubscribe)
    fprintf(stderr, "Note: %d threads on %d usable processors (--oversubscribe)\n", threads,
            UsableProcessors());
  UseGzipReader();
  if (set.explain != nullptr) {
    ExplainOption(set.explain);
    // Explanations come out as the stages meet the reads, in read order.
    SetStagesSerial(true);
  }
  const char *src = set.src;
  const char *ovlin = set.ovlin;
  const char *ovlout = set.ovlout;

  const bool from_file = set.specificregions != nullptr;
  const bool computed = !from_file && set.genomesize != nullptr;
  if (from_file) {
    ParamParserAssertFileExists(&run.set.store, "specificregions");
    fprintf(stderr, "Note: specific/anchor regions will be loaded from file (%s)\n",
            set.specificregions);
  } else if (computed) {
    std::string text = set.genomesize;
    run.genomesize = GetGenomeSizeChecked(text.c_str());
    fprintf(stderr, "Note: specific/anchor regions will be cumputed (genomesize = %lld bp)\n",
            static_cast<long long>(run.genomesize));
  } else {
    fprintf(stderr, "Warning: no specific/anchor regions provided/computed\n");
  }

  const bool only_rbh = set.only_rbh;
  const bool dump_postspe = from_file && set.dump_postspe;
  const bool dump_wings = !only_rbh && set.dump_wings;
  const bool dump_nocont = !only_rbh && set.dump_nocont;
  const std::string anchorfile =
      OutputName(ovlout, ("." + std::to_string(getpid()) + ".specificregions.bed").c_str());
  const std::string postspe = OutputName(ovlout, ".01.postloading.ovl");
  const std::string reciprocal = OutputName(ovlout, ".02.reciprocal.ovl");
  const std::string wings = OutputName(ovlout, ".03.wings.ovl");
  const std::string nocont = OutputName(ovlout, ".04.nocontained.ovl");
  const std::string validated = OutputName(ovlout, ".05.validated.ovl");
  {
    std::vector<std::string> outputs;
    if (computed) outputs.push_back(anchorfile);
    if (dump_postspe) outputs.push_back(postspe);
    if (only_rbh) outputs.push_back(reciprocal);
    if (dump_wings) outputs.push_back(wings);
    if (dump_nocont) outputs.push_back(nocont);
    if (!only_rbh) outputs.push_back(validated);
    std::vector<std::string> inputs = {src, ovlin};
    if (from_file) inputs.push_back(set.specificregions);
    if (set.report != nullptr) ReportRefuseOutputName(set.report, outputs);
    if (set.report != nullptr) outputs.push_back(set.report);
    CheckOutputsAgainstInputs(outputs, inputs);
    RefuseSharedStandardInput(inputs);
    CheckOutputsCreatable(outputs);
    DeclareOverlapInputReadAgain(ovlin, ovlout);
  }

  RecordForReport(set, run, only_rbh, dump_postspe, dump_wings, dump_nocont, computed);

  run.current = ovlin;
  run.input = ovlin;

  Date("ovsift: step 0, Init from fastafile (FALCON formatted)");
  fastanotes_t notes;
  ScanFastaReads(src, &run.reads, &notes);
  run.max = LargestReadId(run.reads);
  WarnAboutFastaNames(src, run.reads, run.max, notes);
  fprintf(stderr, "max=%d\n", static_cast<int>(run.max));
  MemoryLine("Sequence loading ............. done");

  // Region lists only for a run with anchor regions.
  NewReadTable(run.max, &run.table, &run.regions, from_file || computed);

  run.anchormode = 0;
  if (from_file) {
    std::string path = set.specificregions;
    LoadAnchorRegions(path.c_str(), run.regions, run.max);
    MemoryLine("Loading specific regions ..... done");
    run.anchormode = 2;
  } else if (computed) {
    fprintf(stderr, "Computing specific regions ..... started\n");
    ComputeAnchorRegions(run.reads, run.table, run.max, run.regions, run.genomesize, set.slicex,
                         run.current.c_str());
    SummaryOutput(anchorfile.c_str());
    const long long lines = DumpAnchorRegions(anchorfile.c_str(), run.regions, run.max);
    SummaryOutputWritten(lines, lines);
    fprintf(stderr, "Computing specific regions ..... done\n");
    MemoryLine("Loading specific regions ..... done");
    run.anchormode = 2;
  }

  SummaryLoading(run.table, run.max);
  {
    std::vector<bool> infasta(static_cast<size_t>(run.max) + 1, false);
    for (const fastaread_t &r : run.reads)
      if (r.id >= 0) infasta[static_cast<size_t>(r.id)] = true;
    ExplainStart(run.max, infasta, src);
    LoadOverlaps(run.current.c_str(), run.table, run.max, set.minovl, set.minseqlen, run.regions,
                 run.anchormode, set.minpci, set.spemode, &infasta,
                 only_rbh ? nullptr : &run.containments, &run.have_containments);
  }
  MemoryLine("Overlap loading .............. done");

  if (dump_postspe) Dump(postspe, true);

  seqovl_t *table = run.table;
  const uint32_t max = run.max;
  if (only_rbh) {
    SummaryStage("reciprocity", table, max);
    CleanupNoReciprocal(table, max);
    Dump(reciprocal, false);
    ExplainFinish(table, max, reciprocal.c_str());
    SummaryFinish(RUN_FINISHED);
    return 0;
  }

  // 1. Identity filter, only when it can remove anything: loading already dropped
  //    every overlap below minpci.
  double ceiling = 100.0 - static_cast<double>(set.deltapci);
  if (ceiling > static_cast<double>(set.minpci)) {
    SummaryStage("identity filter", table, max);
    CleanupBasedOnIdentity(table, max, set.minpci, set.deltapci);
  } else {
    fprintf(stderr, "Warning: no filtering based on identity percentage\n");
  }
  // 2. One overlap per partner and end, then per read.
  SummaryStage("redundant overlaps", table, max);
  TagRedundantOverlaps(table, max);
  SummaryStage("double-linked overlaps", table, max);
  RemoveDoubleLinked(table, max);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1);
  // 3. Wing check.
  SummaryStage("wing check", table, max);
  ProgressStart("IterativeCheckOfWings", 0);
  InitWings(table, max, set.minwing);
  IterativeCheckOfWings(table, max, set.minwing);
  ProgressStop();
  SummaryStage("compaction", table, max);
  CompressListOfOverlaps(table, max, 0);
  if (dump_wings) Dump(wings, true);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1);
  // 4. Contained and nearly contained reads; the containment lines are only in the
  //    input file.
  SummaryStage("contained reads", table, max);
  RemoveContained(run.input.c_str(), table, max, set.minwing,
                  run.have_containments ? &run.containments : nullptr);
  SummaryStage("reciprocity", table, max);
  CleanupNoReciprocal(table, max);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1);
  if (dump_nocont) Dump(nocont, true);
  // 5. Best-overlap validation.
  SummaryStage("compaction", table, max);
  run.live = CompressListOfOverlaps(table, max, 0);
  SummaryStage("validation", table, max);
  InitPortance(&run.order, run.live, table, max);
  ProgressStart("ValidateOverlaps", 0);
  ValidateOverlaps(table, max, run.order, run.live);
  ProgressStop();
  SummaryStage("reciprocity", table, max);
  CleanupNoReciprocal(table, max);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1);
  Dump(validated, false);
  ExplainFinish(table, max, validated.c_str());
  MemoryLine("Exit ..............................");
  ExplainFinish(table, max, validated.c_str());
  SummaryFinish(RUN_FINISHED);
  return 0;
}
