#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "anchors.h"
#include "compaction.h"
#include "contained.h"
#include "coverage.h"
#include "explain.h"
#include "fasta_utils.h"
#include "general/runlog.h"
#include "identity_filter.h"
#include "overlap_reader.h"
#include "overlap_writer.h"
#include "ovlpass.h"
#include "paramparser/paramparser.h"
#include "readtable.h"
#include "reciprocity.h"
#include "redundant.h"
#include "validation.h"
#include "wings.h"

namespace {

const char kSpecString[] =
    "help src=s ovlin=s ovlout=s ncpus=i minwing=i minseedendcov=i minovl=i minpci=s "
    "minseqlen=i deltapci=s penalty_fact=s specificregions=s spemode=i dump-wings dump-postspe "
    "only-rbh dump-nocont genomesize=s slicex=s"
    " explain=s";

// Everything a run holds; kept in one static record so that it stays reachable to
// the end of the process (nothing is freed before exit).
struct run_t {
  param_t *store;
  int minwing, minovl, minseqlen, spemode;
  float minpci, deltapci, slicex;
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
};
run_t g_run;

int ToInt(const char *text) { return static_cast<int>(strtol(text, nullptr, 10)); }
float ToFloat(const char *text) { return static_cast<float>(strtod(text, nullptr)); }

std::string OutputName(const char *ovlout, const char *suffix) { return std::string(ovlout) + suffix; }

void MemoryLine(const char *label) {
  InitMaxMemUsage(&g_run.peak_kb);
  fprintf(stderr, "%s, max memory = %d Mb\n", label, static_cast<int>(g_run.peak_kb / 1024));
}

// Refuses, before anything is written, an output name that names one of the input
// files (the same file, whatever the path that leads to it).
void CheckOutputsAgainstInputs(const std::vector<std::string> &outputs,
                               const std::vector<std::string> &inputs) {
  for (const std::string &out : outputs) {
    struct stat so;
    if (stat(out.c_str(), &so) != 0) continue;
    for (const std::string &in : inputs) {
      struct stat si;
      if (stat(in.c_str(), &si) != 0) continue;
      if (so.st_dev == si.st_dev && so.st_ino == si.st_ino) {
        fprintf(stderr,
                "ovsift/FATAL error: the output file >%s< is the input file >%s<; choose "
                "another --ovlout\n",
                out.c_str(), in.c_str());
        exit(1);
      }
    }
  }
}

void Dump(const std::string &name, bool becomes_current) {
  DumpOverlaps(g_run.current.c_str(), g_run.table, g_run.max, name.c_str(), g_run.minovl,
               g_run.minpci, 2);
  if (becomes_current) g_run.current = name;
}

}  // namespace

int OvsiftMain(int argc, char **argv) {
  // Standard error carries one line per overlap in validation: buffer it; the
  // progress lines flush it.
  static char errbuf[1 << 16];
  setvbuf(stderr, errbuf, _IOFBF, sizeof errbuf);

  run_t &run = g_run;
  param_t **store = &run.store;
  char version[256];
  snprintf(version, sizeof version, "$Rev: 539 $ Compiled on %s at %s, GCC=%d.%d.%d\n", __DATE__,
           __TIME__, __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
  ParamParserPrintCli(store, argc, argv, stderr, version);
  if (argc <= 1) {
    Usage();
    return 0;
  }

  char specstring[2048];
  snprintf(specstring, sizeof specstring, "%s", kSpecString);
  ParamParserInit(store, argc, argv, specstring);
  if (ParamParserIsDefined(store, "explain")) ExplainOption(ParamParserGet(store, "explain"));

  char scratch[64];
  ParamParserSetUnlessDefined(store, "ncpus", itoa(8, scratch));
  ParamParserSetUnlessDefined(store, "minwing", itoa(1000, scratch));
  ParamParserSetUnlessDefined(store, "minseedendcov", itoa(3, scratch));
  ParamParserSetUnlessDefined(store, "minovl", itoa(1000, scratch));
  ParamParserSetUnlessDefined(store, "spemode", itoa(1, scratch));
  ParamParserSetUnlessDefined(store, "minpci", ftoa(97.0, scratch));
  ParamParserSetUnlessDefined(store, "minseqlen", ftoa(3000.0, scratch));
  ParamParserSetUnlessDefined(store, "deltapci", ftoa(3.0, scratch));
  ParamParserSetUnlessDefined(store, "slicex", ftoa(1.0, scratch));

  run.minwing = ToInt(ParamParserGet(store, "minwing"));
  run.minseqlen = ToInt(ParamParserGet(store, "minseqlen"));
  run.spemode = ToInt(ParamParserGet(store, "spemode"));
  run.minpci = ToFloat(ParamParserGet(store, "minpci"));
  run.deltapci = ToFloat(ParamParserGet(store, "deltapci"));
  run.minovl = ToInt(ParamParserGet(store, "minovl"));
  SetOverlapPassThreads(ToInt(ParamParserGet(store, "ncpus")));

  ParamParserAssertFileExists(store, "src");
  ParamParserAssertFileExists(store, "ovlin");
  ParamParserAssertDefined(store, "ovlout");
  const char *src = ParamParserGet(store, "src");
  const char *ovlin = ParamParserGet(store, "ovlin");
  const char *ovlout = ParamParserGet(store, "ovlout");

  const bool from_file = ParamParserIsDefined(store, "specificregions");
  const bool computed = !from_file && ParamParserIsDefined(store, "genomesize");
  if (from_file) {
    ParamParserAssertFileExists(store, "specificregions");
    fprintf(stderr, "Note: specific/anchor regions will be loaded from file (%s)\n",
            ParamParserGet(store, "specificregions"));
  } else if (computed) {
    std::string text = ParamParserGet(store, "genomesize");
    run.genomesize = GetGenomeSizeChecked(text.c_str());
    fprintf(stderr, "Note: specific/anchor regions will be cumputed (genomesize = %lld bp)\n",
            static_cast<long long>(run.genomesize));
  } else {
    fprintf(stderr, "Warning: no specific/anchor regions provided/computed\n");
  }

  const bool only_rbh = ParamParserIsDefined(store, "only-rbh");
  const bool dump_postspe = from_file && ParamParserIsDefined(store, "dump-postspe");
  const bool dump_wings = !only_rbh && ParamParserIsDefined(store, "dump-wings");
  const bool dump_nocont = !only_rbh && ParamParserIsDefined(store, "dump-nocont");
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
    if (from_file) inputs.push_back(ParamParserGet(store, "specificregions"));
    CheckOutputsAgainstInputs(outputs, inputs);
  }

  run.current = ovlin;
  run.input = ovlin;

  Date("ovsift: step 0, Init from fastafile (FALCON formatted)");
  fastanotes_t notes;
  ScanFastaReads(src, &run.reads, &notes);
  run.max = LargestReadId(run.reads);
  WarnAboutFastaNames(src, run.reads, run.max, notes);
  fprintf(stderr, "max=%d\n", static_cast<int>(run.max));
  MemoryLine("Sequence loading ............. done");

  NewReadTable(run.max, &run.table, &run.regions);

  run.anchormode = 0;
  if (from_file) {
    std::string path = ParamParserGet(store, "specificregions");
    LoadAnchorRegions(path.c_str(), run.regions, run.max);
    MemoryLine("Loading specific regions ..... done");
    run.anchormode = 2;
  } else if (computed) {
    fprintf(stderr, "Computing specific regions ..... started\n");
    run.slicex = ToFloat(ParamParserGet(store, "slicex"));
    ComputeAnchorRegions(run.reads, run.table, run.max, run.regions, run.genomesize, run.slicex,
                         run.current.c_str());
    DumpAnchorRegions(anchorfile.c_str(), run.regions, run.max);
    fprintf(stderr, "Computing specific regions ..... done\n");
    MemoryLine("Loading specific regions ..... done");
    run.anchormode = 2;
  }

  {
    std::vector<bool> infasta(static_cast<size_t>(run.max) + 1, false);
    for (const fastaread_t &r : run.reads)
      if (r.id >= 0) infasta[static_cast<size_t>(r.id)] = true;
    ExplainStart(run.max, infasta, src);
    LoadOverlaps(run.current.c_str(), run.table, run.max, run.minovl, run.minseqlen, run.regions,
                 run.anchormode, run.minpci, run.spemode, &infasta);
  }
  MemoryLine("Overlap loading .............. done");

  if (dump_postspe) Dump(postspe, true);

  seqovl_t *table = run.table;
  const uint32_t max = run.max;
  if (only_rbh) {
    CleanupNoReciprocal(table, max);
    Dump(reciprocal, false);
    ExplainFinish(table, max, reciprocal.c_str());
    return 0;
  }

  // 1. Identity filter, only when it can remove anything: loading already dropped
  //    every overlap below minpci.
  double ceiling = 100.0 - static_cast<double>(run.deltapci);
  if (ceiling > static_cast<double>(run.minpci))
    CleanupBasedOnIdentity(table, max, run.minpci, run.deltapci);
  else
    fprintf(stderr, "Warning: no filtering based on identity percentage\n");
  // 2. One overlap per partner and end, then per read.
  TagRedundantOverlaps(table, max);
  RemoveDoubleLinked(table, max);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1);
  // 3. Wing check.
  InitWings(table, max, run.minwing);
  IterativeCheckOfWings(table, max, run.minwing);
  CompressListOfOverlaps(table, max, 0);
  if (dump_wings) Dump(wings, true);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1);
  // 4. Contained and nearly contained reads; the containment lines are only in the
  //    input file.
  RemoveContained(run.input.c_str(), table, max, run.minwing);
  CleanupNoReciprocal(table, max);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1);
  if (dump_nocont) Dump(nocont, true);
  // 5. Best-overlap validation.
  run.live = CompressListOfOverlaps(table, max, 0);
  InitPortance(&run.order, run.live, table, max);
  ValidateOverlaps(table, max, run.order, run.live);
  CleanupNoReciprocal(table, max);
  GetMeanCov(table, max, &run.meancov, &run.maxcov, 1);
  Dump(validated, false);
  ExplainFinish(table, max, validated.c_str());
  MemoryLine("Exit ..............................");
  return 0;
}
