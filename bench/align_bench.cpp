// Cell updates per second of the many-target aligner against the single-target
// gapped aligner, on the same query and targets: a 1000-base query against 64
// targets of 1000 bases (random bases, fixed seed). The "related" data set makes
// every target a copy of the query with 15 % substitutions, so that tracebacks run
// the full length; "unrelated" draws every target independently.
//
// PairwiseMatchGapped writes a WARNING line on standard error per traceback step;
// once the command line is read, standard error is sent to /dev/null so that this
// printing does not dominate the measure (results go to standard output). Both
// aligners get their matrix from the caller (arg 0, pages touched beforehand) or
// allocate it on each call (arg 1). Rates count query length x target length x
// targets cell updates per iteration. bench/align_bench.sh prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "general/system.h"
#include "generalbioinfo/concat.h"
#include "generalbioinfo/pairwise.h"

namespace {

const int kQueryLen = 1000;
const int kTargetLen = 1000;
const int kTargets = 64;

struct dataset_t {
  std::string query;
  std::vector<std::string> targets;  // one string per target
  std::string interleaved;           // character j of target k at j * kTargets + k
};

dataset_t MakeDataset(bool related) {
  std::mt19937 rng(20240611);
  const char bases[] = "ACGT";
  auto base = [&]() { return bases[rng() % 4]; };
  dataset_t d;
  for (int p = 0; p < kQueryLen; p++) d.query += base();
  for (int k = 0; k < kTargets; k++) {
    std::string t;
    for (int p = 0; p < kTargetLen; p++)
      t += (related && rng() % 100 >= 15) ? d.query[kQueryLen - kTargetLen + p] : base();
    d.targets.push_back(t);
  }
  d.interleaved.resize((size_t)kTargetLen * kTargets);
  for (int j = 0; j < kTargetLen; j++)
    for (int k = 0; k < kTargets; k++) d.interleaved[(size_t)j * kTargets + k] = d.targets[k][j];
  return d;
}

const dataset_t &Dataset(bool related) {
  static const dataset_t unrelated = MakeDataset(false), similar = MakeDataset(true);
  return related ? similar : unrelated;
}

void SetCellRate(benchmark::State &state) {
  const double cells = (double)kQueryLen * kTargetLen * kTargets;
  state.counters["cells/s"] =
      benchmark::Counter(cells * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_PairwiseMatchGapped(benchmark::State &state, bool related) {
  const dataset_t &d = Dataset(related);
  const bool allocate = state.range(0) != 0;
  int16_t **mat = nullptr;
  if (!allocate) {
    MallocMatrixOfShort(&mat, kQueryLen + 1, kTargetLen + 1);
    for (int r = 0; r <= kQueryLen; r++) memset(mat[r], 0, (kTargetLen + 1) * sizeof(int16_t));
  }
  std::vector<hsp_t> hsp(kTargets);
  for (auto _ : state) {
    for (int k = 0; k < kTargets; k++)
      PairwiseMatchGapped(d.query.c_str(), d.targets[k].c_str(), &hsp[k], 1, mat);
    benchmark::DoNotOptimize(hsp.data());
    benchmark::ClobberMemory();
  }
  if (!allocate) FreeMatrixOfShort(mat, kQueryLen + 1);
  SetCellRate(state);
}

void BM_ConcatTargets(benchmark::State &state, bool related) {
  const dataset_t &d = Dataset(related);
  const bool allocate = state.range(0) != 0;
  const size_t cells = (size_t)(kQueryLen + 1) * (kTargetLen + 1) * kTargets;
  int32_t *cube = allocate ? nullptr : (int32_t *)AlignedMallocOnPageSize(cells * sizeof(int32_t));
  // Touch the pages once so that page faults are not charged to the first iteration.
  if (cube != nullptr) memset(cube, 0, cells * sizeof(int32_t));
  std::vector<hsp_t> hsp(kTargets);
  std::vector<hsp_t *> results(kTargets);
  for (int k = 0; k < kTargets; k++) results[k] = &hsp[k];
  for (auto _ : state) {
    // Budget 5, no end or score condition: the same search as PairwiseMatchGapped.
    PairwiseMatchGappedConcatTargetsForAssembly(d.query.c_str(), d.interleaved.c_str(),
                                                kTargetLen, results.data(), 1, cube, 0.0f,
                                                kTargets, 5, 0, kTargetLen);
    benchmark::DoNotOptimize(hsp.data());
    benchmark::ClobberMemory();
  }
  free(cube);
  SetCellRate(state);
}

BENCHMARK_CAPTURE(BM_PairwiseMatchGapped, unrelated, false)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConcatTargets, unrelated, false)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PairwiseMatchGapped, related, true)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConcatTargets, related, true)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Results go to standard output; from here on standard error carries only the
  // aligner's per-step warnings, which are discarded.
  if (freopen("/dev/null", "w", stderr) == nullptr) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
