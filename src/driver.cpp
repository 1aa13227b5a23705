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
#include "distributions.h"
#include "explain.h"
#include "fasta_utils.h"
#include "general/progressline.h"
#include "general/runlog.h"
#include "general/streams.h"
#include "general/system.h"
#include "gzipreader.h"
#include "htmlpage.h"
#include "identity_filter.h"
#include "multiqc.h"
#include "overlap_reader.h"
#include "overlap_writer.h"
#include "ovlinput.h"
#include "ovlpass.h"
#include "paramparser/paramparser.h"
#include "readtable.h"
#include "reciprocity.h"
#include "redundant.h"
#include "removals.h"
#include "report.h"
#include "runfiles.h"
#include "settings.h"
#include "stagectx.h"
#include "summary.h"
#include "validation.h"
#include "wings.h"

namespace {

// Everything a run holds, owned by OvsiftMain and handed down in parts; kept to the
// end of the process (nothing is freed before exit).
struct run_t {
  settings_t set{};
  uint64_t genomesize = 0;
  std::vector<fastaread_t> reads;
  uint32_t max = 0;
  seqovl_t *table = nullptr;
  UT_array **regions = nullptr;
  int anchormode = LOAD_MODE_FILTER;
  ovlinput_t current;   // the overlaps that the next dump reads
  ovlinput_t input;     // the --ovlin overlaps, never changes
  readnames_t names;    // PAF: the reads' names, numbered in the order of the FASTA
  uint64_t peak_kb = 0;
  double meancov = 0;
  int maxcov = 0;
  portance_t *order = nullptr;
  int live = 0;
  containments_t containments;  // the input's containment lines, from the load
  hugevector_t<linerun_t> runs; // the runs of records of each query read in `runs_of`
  std::string runs_of;          // the one file that the load read, else empty
  bool have_containments = false;
  passopts_t pass;      // the reading passes
  stagectx_t stage;     // the whole-table stages
  int threads = 1;      // the run's threads
  summary_t summary;
  report_t report;
  removals_t *removals = nullptr;  // when --removed, --explain or --report asks for it
  std::vector<bool> infasta;       // per identifier: the FASTA holds it
  std::vector<bool> named;         // per identifier: the FASTA holds it or a line names it
  bool stage_open = false;         // a stage runs whose end the removal record has not seen
  bool lists_clean = false;        // the last stage's compaction left the lists clean
  std::vector<std::string> outputs;  // every output name, for the checks
  bool pictures = false;           // the report, the page or MultiQC asks for histograms
  rundists_t dists;                // the histograms, when `pictures`
  wholefile_t page;                // --webpage
  wholefile_t mqc_table;           // --multiqc: the table
  wholefile_t mqc_removals;        // --multiqc: the bar graph
  std::string mqc_sample;          // --multiqc: the run's sample name
};

std::string OutputName(const char *ovlout, const char *suffix) { return std::string(ovlout) + suffix; }

void MemoryLine(run_t &run, const char *label) {
  InitMaxMemUsage(&run.peak_kb);
  fprintf(stderr, "%s, max memory = %d Mb\n", label, static_cast<int>(run.peak_kb / 1024));
}

// The end of the running stage, for the removal record.
void CloseStage(run_t &run) {
  if (!run.stage_open) return;
  run.stage_open = false;
  if (run.removals != nullptr) RemovalsStageEnd(run.removals, run.table);
}

// Takes what a stage did: the summary learns whether it left the lists clean (so that
// its counts are those of its closing compaction, not a look at every overlap).
// Returns the reads that survive (0: the run stops; -1: the stage ends without a
// compaction).
int StageEnded(run_t &run, const stagedone_t &done) {
  if (done.clean) SummaryListsClean(&run.summary, done.live, done.held);
  if (done.held_dropped >= 0) SummaryHeldDropped(&run.summary, done.held_dropped);
  run.lists_clean = done.clean;
  return done.live;
}

// The compaction stage of the run: after a stage that left the lists clean, only the
// reads are counted.
int Compact(run_t &run) {
  stagedone_t done;
  done.live = CompressListOfOverlaps(run.table, run.max, 0, run.stage, &done.clean, run.lists_clean, &done.held);
  return StageEnded(run, done);
}

// Starts a stage: closes the one before, in the summary and in the removal record.
void BeginStage(run_t &run, stage_t stage) {
  CloseStage(run);
  if (stage != STAGE_COMPACTION) run.lists_clean = false;  // the stage may change them
  SummaryStage(&run.summary, StageName(stage));
  if (run.removals != nullptr) RemovalsStage(run.removals, stage);
  run.stage_open = true;
}

void Dump(run_t &run, const std::string &name, bool becomes_current) {
  CloseStage(run);
  SummaryOutput(&run.summary, name.c_str());
  // The input that the load read: the runs of removed reads are not read again.
  passopts_t pass = run.pass;
  if (!run.runs_of.empty() && run.current.pieces.size() == 1 && run.current.pieces[0] == run.runs_of) {
    pass.runs = run.runs.data();
    pass.nruns = run.runs.size();
  }
  const dumpcount_t n = DumpOverlaps(run.current, run.table, run.max, name.c_str(),
                                     run.set.minovl, run.set.minpci, DUMP_ALL, pass);
  SummaryOutputWritten(&run.summary, n.lines, n.overlaps);
  if (becomes_current) {
    // A dump reads as the input did, from one file.
    run.current.pieces.assign(1, name);
    run.current.name = name;
    run.current.list = false;
  }
}

// The removal table (--removed), under a temporary name until it is complete.
void WriteRemoved(run_t &run) {
  const char *path = run.set.removed;
  if (path == nullptr) return;
  SummaryOutput(&run.summary, path);
  FILE *out = GetStreamOut(path);
  const long long rows = WriteRemovalTable(run.removals, run.named, out, path);
  CloseStream(path, out);
  SummaryOutputWritten(&run.summary, rows + 1, -1);
}

// Ends the run, finished or stopped (no read survives a compaction): the verdicts of
// the followed reads, the memory line of a finished full run (`exit_line`), the
// removal table, the summary, then the report. Returns the exit status.
int EndRun(run_t &run, int outcome, bool exit_line) {
  CloseStage(run);
  if (run.removals != nullptr) ExplainVerdicts(run.removals, run.table, run.set.src);
  if (exit_line) MemoryLine(run, "Exit ..............................");
  if (run.removals != nullptr) WriteRemoved(run);
  SummaryClose(&run.summary);
  const runclock_t clock = SummaryClock(run.summary);
  PrintSummary(stderr, run.summary, clock);
  fflush(stderr);
  if (!run.pictures) return 0;
  removalcounts_t counts;
  reportrun_t r;
  r.summary = &run.summary;
  r.removals = run.removals;
  if (run.removals != nullptr) {
    CountRemovals(run.removals, run.named, &counts);
    r.counts = &counts;
  }
  r.outcome = outcome;
  r.clock = clock;
  if (run.table != nullptr) {
    run.dists.final = DistHeld(run.table, run.max, run.threads);
    run.dists.have_final = true;
  }
  r.dists = &run.dists;
  ReportWrite(&run.report, r);
  if (run.page.out != nullptr) WholeFileWrite(&run.page, HtmlPage(run.report, r));
  if (run.mqc_table.out != nullptr) {
    WholeFileWrite(&run.mqc_table, MultiqcTableJson(run.report, r, run.mqc_sample));
    WholeFileWrite(&run.mqc_removals, MultiqcRemovalsJson(r, run.mqc_sample));
  }
  return 0;
}

// The settings as this run uses them, and its inputs, for the report; asks for the
// report when the option names one.
void RecordForReport(run_t &run, bool only_rbh, bool dump_postspe, bool dump_wings,
                     bool dump_nocont, bool computed) {
  const settings_t &set = run.set;
  report_t *r = &run.report;
  ReportSettingText(r, "src", set.src);
  ReportSettingText(r, "ovlin", set.ovlin);
  ReportSettingText(r, "ovlout", set.ovlout);
  ReportSettingText(r, "ovlformat", run.input.format == OVLFORMAT_PAF ? "paf" : "falcon");
  ReportSettingInt(r, "endslack", set.endslack);
  ReportSettingInt(r, "ncpus", run.threads);
  ReportSettingFlag(r, "oversubscribe", set.oversubscribe);
  ReportSettingInt(r, "minwing", set.minwing);
  ReportSettingInt(r, "minovl", set.minovl);
  ReportSettingInt(r, "minseqlen", set.minseqlen);
  ReportSettingFloat(r, "minpci", set.minpci);
  ReportSettingFloat(r, "deltapci", set.deltapci);
  ReportSettingFlag(r, "only-rbh", only_rbh);
  ReportSettingFlag(r, "dump-wings", dump_wings);
  ReportSettingFlag(r, "dump-nocont", dump_nocont);
  ReportSettingFlag(r, "dump-postspe", dump_postspe);
  ReportSettingText(r, "specificregions", set.specificregions);
  if (computed)
    ReportSettingInt(r, "genomesize", static_cast<long long>(run.genomesize));
  else
    ReportSettingText(r, "genomesize", nullptr);
  ReportSettingFloat(r, "slicex", set.slicex);
  ReportSettingInt(r, "spemode", set.spemode);
  ReportSettingText(r, OVSIFT_REPORT_OPTION, set.report);
  ReportSettingText(r, "removed", set.removed);
  ReportSettingText(r, OVSIFT_PAGE_OPTION, set.webpage);
  ReportSettingText(r, OVSIFT_MULTIQC_OPTION, set.multiqc);
  std::string explain;
  for (const std::string &list : set.explain_lists) explain += (explain.empty() ? "" : ",") + list;
  ReportSettingText(r, "explain", set.explain_lists.empty() ? nullptr : explain.c_str());
  ReportSettingFlag(r, "quiet", set.quiet);
  ReportInput(r, "reads", set.src);
  ReportInput(r, "overlaps", set.ovlin);
  if (set.specificregions != nullptr) ReportInput(r, "anchor regions", set.specificregions);
  ReportOpen(r, set.report);
}

// The FASTA's reads for the summary, and which identifiers it holds.
void CountFasta(run_t &run) {
  fastacounts_t &f = run.summary.fasta;
  f.minseqlen = run.set.minseqlen;
  run.infasta.assign(static_cast<size_t>(run.max) + 1, false);
  for (const fastaread_t &r : run.reads) {
    f.reads++;
    f.bases += r.len;
    if (r.len < run.set.minseqlen) f.short_reads++;
    if (r.id >= 0) run.infasta[static_cast<size_t>(r.id)] = true;
  }
  run.summary.have_fasta = true;
  if (run.pictures) DistFastaReads(run.reads, &run.dists.loading.read_length);
}

}  // namespace

int OvsiftMain(int argc, char **argv) {
  // Standard error carries one line per overlap in validation: buffer it; the
  // progress lines flush it.
  static char errbuf[1 << 16];
  setvbuf(stderr, errbuf, _IOFBF, sizeof errbuf);
  ProgressInit();

  run_t run;
  SummaryBegin(&run.summary, argc, argv);
  const settings_t &set = run.set;
  // Command line: echo, parse, defaults, value checks, mandatory files.
  if (!ReadSettings(argc, argv, &run.set)) return 0;
  if (set.quiet) ProgressAttach(-1, 0, nullptr);  // no status line
  run.stage.trace = !set.quiet;
  run.threads = PassThreads(set.ncpus, set.oversubscribe);
  if (set.oversubscribe)
    fprintf(stderr, "Note: %d threads on %d usable processors (--oversubscribe)\n", run.threads,
            UsableProcessors());
  run.pass.threads = run.threads;
  run.stage.threads = run.threads;
  UseGzipReader();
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

  // The overlaps: one file or the pieces of a list (a faulty list ends the run here,
  // before anything is read).
  run.input = ResolveOverlapInput(ovlin, set.endslack);
  const char *ext = nullptr;  // the outputs' extension, once the format is known
  const bool only_rbh = set.only_rbh;
  const bool dump_postspe = from_file && set.dump_postspe;
  const bool dump_wings = !only_rbh && set.dump_wings;
  const bool dump_nocont = !only_rbh && set.dump_nocont;
  const std::string anchorfile =
      OutputName(ovlout, ("." + std::to_string(getpid()) + ".specificregions.bed").c_str());
  std::vector<std::string> inputs = {src};
  for (const std::string &piece : run.input.pieces) inputs.push_back(piece);
  if (from_file) inputs.push_back(set.specificregions);
  // Nothing is read before two inputs are known not to share one stream.
  RefuseSharedStandardInput(inputs);
  // Every piece is read by several passes; the first look at each finds the format.
  for (const std::string &piece : run.input.pieces) DeclareOverlapInputReadAgain(piece.c_str(), ovlout);
  FindOverlapFormat(&run.input, set.ovlformat);
  fprintf(stderr, "%s\n", OverlapInputNote(run.input).c_str());
  // The reads to follow: identifiers, or with PAF, names (found once the reads are).
  std::vector<int64_t> follow;
  std::vector<std::string> follow_texts;
  for (const std::string &list : set.explain_lists) {
    if (run.input.format == OVLFORMAT_PAF) {
      ParseExplainNames(list.c_str(), &follow_texts);
    } else if (!ParseExplainList(list.c_str(), &follow, &follow_texts)) {
      fprintf(stderr,
              "ovsift/FATAL error: option --explain expects read identifiers (non-negative decimal "
              "integers) separated by commas, not >%s<\n",
              list.c_str());
      if (list == "all")
        fprintf(stderr, "Reason: to see why every removed read went, use --removed FILE\n");
      ExitProcess(1);
    }
  }
  // Followed reads are told as the stages meet them, in read order.
  if (!follow_texts.empty()) run.stage.threads = 1;
  ext = OverlapExtension(run.input);
  const std::string postspe = OutputName(ovlout, (std::string(".01.postloading") + ext).c_str());
  const std::string reciprocal = OutputName(ovlout, (std::string(".02.reciprocal") + ext).c_str());
  const std::string wings = OutputName(ovlout, (std::string(".03.wings") + ext).c_str());
  const std::string nocont = OutputName(ovlout, (std::string(".04.nocontained") + ext).c_str());
  const std::string validated = OutputName(ovlout, (std::string(".05.validated") + ext).c_str());
  {
    std::vector<std::string> outputs;
    if (computed) outputs.push_back(anchorfile);
    if (dump_postspe) outputs.push_back(postspe);
    if (only_rbh) outputs.push_back(reciprocal);
    if (dump_wings) outputs.push_back(wings);
    if (dump_nocont) outputs.push_back(nocont);
    if (!only_rbh) outputs.push_back(validated);
    // Each file with the option that names it, for the message of a collision.
    std::vector<runfile_t> named_outputs, named_inputs = {{src, "src"}};
    for (const std::string &piece : run.input.pieces) named_inputs.push_back({piece, "ovlin"});
    for (const std::string &out : outputs) named_outputs.push_back({out, "ovlout"});
    if (from_file) named_inputs.push_back({set.specificregions, "specificregions"});
    if (set.report != nullptr) {
      ReportRefuseOutputName(set.report, outputs);
      outputs.push_back(set.report);
      named_outputs.push_back({set.report, OVSIFT_REPORT_OPTION});
    }
    if (set.removed != nullptr) {
      ReportRefuseOutputName(set.removed, outputs, "removed", "removal table");
      outputs.push_back(set.removed);
      named_outputs.push_back({set.removed, "removed"});
    }
    if (set.webpage != nullptr) {
      ReportRefuseOutputName(set.webpage, outputs, OVSIFT_PAGE_OPTION, "page");
      outputs.push_back(set.webpage);
      named_outputs.push_back({set.webpage, OVSIFT_PAGE_OPTION});
    }
    if (set.multiqc != nullptr) {
      std::string removals;
      if (!MultiqcNames(set.multiqc, &run.mqc_sample, &removals)) {
        fprintf(stderr,
                "ovsift/FATAL error: the MultiQC file >%s< must be named NAME" OVSIFT_MULTIQC_SUFFIX
                "; choose another --" OVSIFT_MULTIQC_OPTION "\n",
                set.multiqc);
        fprintf(stderr, "Reason: MultiQC takes as custom content only the files whose name ends "
                        "in " OVSIFT_MULTIQC_SUFFIX "\n");
        ExitProcess(1);
      }
      for (const std::string &name : {std::string(set.multiqc), removals}) {
        ReportRefuseOutputName(name.c_str(), outputs, OVSIFT_MULTIQC_OPTION, "MultiQC file");
        outputs.push_back(name);
        named_outputs.push_back({name, OVSIFT_MULTIQC_OPTION});
      }
      run.mqc_table.path = set.multiqc;
      run.mqc_removals.path = removals;
    }
    CheckOutputsAgainstInputs(named_outputs, named_inputs);
    CheckOutputsCreatable(outputs);
  }

  RecordForReport(run, only_rbh, dump_postspe, dump_wings, dump_nocont, computed);
  // Opened now, so that a folder that cannot take them fails the run before any work.
  if (set.webpage != nullptr) WholeFileOpen(&run.page, set.webpage);
  WholeFileOpen(&run.mqc_table, run.mqc_table.path);
  WholeFileOpen(&run.mqc_removals, run.mqc_removals.path);
  run.pictures = set.report != nullptr || set.webpage != nullptr || set.multiqc != nullptr;
  run.dists.minpci = set.minpci;
  run.dists.minovl = set.minovl;
  run.dists.minseqlen = set.minseqlen;
  run.dists.minwing = set.minwing;

  Date("ovsift: step 0, Init from fastafile (FALCON formatted)");
  fastanotes_t notes;
  // PAF names reads by text: the reads are numbered in the order of the FASTA.
  const bool paf = run.input.format == OVLFORMAT_PAF;
  ScanFastaReads(src, &run.reads, &notes, run.threads, paf ? &run.names : nullptr);
  if (paf) {
    run.input.names = &run.names;
    for (const std::string &name : follow_texts)
      follow.push_back(FindReadName(run.names, name.data(), name.size()));
  }
  run.current = run.input;
  run.max = paf ? (ReadNameCount(run.names) > 0 ? ReadNameCount(run.names) - 1 : 0) : LargestReadId(run.reads);
  WarnAboutFastaNames(src, run.reads, notes);
  fprintf(stderr, "max=%d\n", static_cast<int>(run.max));
  MemoryLine(run, "Sequence loading ............. done");

  // Region lists only for a run with anchor regions.
  NewReadTable(run.max, &run.table, &run.regions, from_file || computed, run.threads);
  // The page and the MultiQC files show the removals by stage and rule, as the report does.
  const bool recording = set.removed != nullptr || set.report != nullptr || !follow_texts.empty() ||
                         set.webpage != nullptr || set.multiqc != nullptr;
  {
    CountFasta(run);
    if (recording) {
      run.removals = new removals_t;
      removals_t &r = *run.removals;
      r.threads = run.stage.threads;
      r.minseqlen = set.minseqlen;
      r.minovl = set.minovl;
      r.minwing = set.minwing;
      r.spemode = set.spemode;
      r.minpci = set.minpci;
      r.deltapci = set.deltapci;
      r.log = follow.empty() ? nullptr : stderr;
      if (paf) r.names = &run.names;
      RemovalsStart(&r, run.max, follow, follow_texts, run.infasta);
      run.stage.removals = run.removals;
    }
  }

  run.anchormode = LOAD_MODE_FILTER;
  if (from_file) {
    std::string path = set.specificregions;
    LoadAnchorRegions(path.c_str(), run.regions, run.max, paf ? &run.names : nullptr);
    MemoryLine(run, "Loading specific regions ..... done");
    run.anchormode = LOAD_MODE_ANCHORS;
  } else if (computed) {
    fprintf(stderr, "Computing specific regions ..... started\n");
    ComputeAnchorRegions(run.reads, run.table, run.max, run.regions, run.genomesize, set.slicex,
                         run.current, run.pass);
    SummaryOutput(&run.summary, anchorfile.c_str());
    const long long lines = DumpAnchorRegions(anchorfile.c_str(), run.regions, run.max, paf ? &run.names : nullptr);
    SummaryOutputWritten(&run.summary, lines, lines);
    fprintf(stderr, "Computing specific regions ..... done\n");
    MemoryLine(run, "Loading specific regions ..... done");
    run.anchormode = LOAD_MODE_ANCHORS;
  }

  SummaryLoading(&run.summary, run.table, run.max, run.threads);
  if (run.removals != nullptr) RemovalsStage(run.removals, STAGE_LOADING);
  run.stage_open = true;
  {
    const loadfilter_t filter = {run.anchormode, set.minovl, set.minseqlen, set.minpci, set.spemode,
                                 run.regions};
    loadextras_t x;
    std::vector<bool> absent;
    x.infasta = &run.infasta;
    x.absent = &absent;
    x.containments = only_rbh ? nullptr : &run.containments;
    x.kept = &run.have_containments;
    x.runs = &run.runs;
    if (run.current.pieces.size() == 1) run.runs_of = run.current.pieces[0];
    x.removals = run.removals;
    x.counts = &run.summary.load;
    x.histograms = run.pictures;
    // PAF: reads that records name and the reads lack take the numbers after theirs.
    x.grow = [&run](const readnames_t &extra, uint32_t *max) {
      for (uint32_t k = 0; k < ReadNameCount(extra); k++) {
        size_t len;
        const char *name = ReadName(extra, static_cast<int32_t>(k), &len);
        AddReadName(&run.names, name, len);
      }
      const uint32_t newmax = ReadNameCount(run.names) - 1;
      GrowReadTable(run.max, newmax, &run.table, &run.regions);
      run.infasta.resize(static_cast<size_t>(newmax) + 1, false);
      if (run.removals != nullptr) RemovalsGrow(run.removals, newmax, run.names);
      run.max = *max = newmax;
      run.summary.table = run.table;
      run.summary.max = newmax;
      return run.table;
    };
    LoadOverlaps(run.current, run.table, run.max, filter, run.pass, &x);
    run.summary.have_load = true;
    if (run.pictures) {
      run.dists.loading.identity = run.summary.load.identity;
      run.dists.loading.overlap_length = run.summary.load.length;
      DistLoadedEnds(run.table, run.max, run.threads, &run.dists.loading);
    }
    run.summary.anchors = run.anchormode == LOAD_MODE_ANCHORS;
    if (run.removals != nullptr) {
      run.named = run.infasta;
      for (size_t id = 0; id < absent.size() && id < run.named.size(); id++)
        if (absent[id]) run.named[id] = true;
      ExplainLoad(run.removals, run.table);
    }
  }
  MemoryLine(run, "Overlap loading .............. done");

  if (dump_postspe) Dump(run, postspe, true);

  seqovl_t *table = run.table;
  const uint32_t max = run.max;
  const stagectx_t &cx = run.stage;
  if (only_rbh) {
    BeginStage(run, STAGE_RECIPROCITY);
    if (StageEnded(run, CleanupNoReciprocal(table, max, cx)) == 0) return EndRun(run, RUN_STOPPED, false);
    Dump(run, reciprocal, false);
    return EndRun(run, RUN_FINISHED, false);
  }

  // 1. Identity filter, only when it can remove anything: loading already dropped
  //    every overlap below minpci.
  double ceiling = 100.0 - static_cast<double>(set.deltapci);
  if (ceiling > static_cast<double>(set.minpci)) {
    BeginStage(run, STAGE_IDENTITY);
    if (StageEnded(run, CleanupBasedOnIdentity(table, max, set.deltapci, cx)) == 0)
      return EndRun(run, RUN_STOPPED, false);
  } else {
    fprintf(stderr, "Warning: no filtering based on identity percentage\n");
  }
  // 2. One overlap per partner and end, then per read.
  BeginStage(run, STAGE_REDUNDANT);
  if (StageEnded(run, TagRedundantOverlaps(table, max, cx)) == 0) return EndRun(run, RUN_STOPPED, false);
  BeginStage(run, STAGE_DOUBLE_LINKED);
  StageEnded(run, RemoveDoubleLinked(table, max, cx));
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1, run.threads);
  // 3. Wing check.
  BeginStage(run, STAGE_WINGS);
  ProgressStart("IterativeCheckOfWings", 0);
  InitWings(table, max, cx);
  const stagedone_t wingcheck = IterativeCheckOfWings(table, max, set.minwing, cx);
  ProgressStop();
  if (StageEnded(run, wingcheck) == 0) return EndRun(run, RUN_STOPPED, false);
  BeginStage(run, STAGE_COMPACTION);
  if (Compact(run) == 0) return EndRun(run, RUN_STOPPED, false);
  if (dump_wings) Dump(run, wings, true);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1, run.threads);
  // 4. Contained and nearly contained reads; the containment lines are only in the
  //    input file.
  BeginStage(run, STAGE_CONTAINED);
  RemoveContained(run.input, table, max, set.minwing, cx, run.pass,
                  run.have_containments ? &run.containments : nullptr);
  BeginStage(run, STAGE_RECIPROCITY);
  if (StageEnded(run, CleanupNoReciprocal(table, max, cx)) == 0) return EndRun(run, RUN_STOPPED, false);
  // Most reads are gone by now and the lists left lie scattered over the load's
  // memory: packed, the passes to come find them in the caches.
  PackLists(table, max);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1, run.threads);
  if (dump_nocont) Dump(run, nocont, true);
  // 5. Best-overlap validation.
  BeginStage(run, STAGE_COMPACTION);
  run.live = Compact(run);
  if (run.live == 0) return EndRun(run, RUN_STOPPED, false);
  BeginStage(run, STAGE_VALIDATION);
  InitPortance(&run.order, run.live, table, max);
  ProgressStart("ValidateOverlaps", 0);
  const stagedone_t validation = ValidateOverlaps(table, max, run.order, run.live, cx);
  ProgressStop();
  if (StageEnded(run, validation) == 0) return EndRun(run, RUN_STOPPED, false);
  BeginStage(run, STAGE_RECIPROCITY);
  if (StageEnded(run, CleanupNoReciprocal(table, max, cx)) == 0) return EndRun(run, RUN_STOPPED, false);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1, run.threads);
  Dump(run, validated, false);
  return EndRun(run, RUN_FINISHED, true);
}
