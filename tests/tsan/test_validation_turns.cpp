// Validation made in passes over ranges of reads against the turns of the reads taken
// one after the other, on random tables: every trace line, list, flag and status,
// and the removal record, must come out the same, at every thread count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "compaction.h"
#include "ovlpass.h"
#include "removals.h"
#include "../unit/stage_fixtures.h"
#include "validation.h"
#include "workerpool.h"

using stagefix::Flags;
using stagefix::Ids;
using stagefix::Lens;
using stagefix::MessageLines;
using stagefix::Ovl;
using stagefix::Table;

namespace {

using Strings = std::vector<std::string>;

// A table as the compaction before validation leaves it: records of non-zero length,
// flag 0 (a few already selected), partners that may be removed, partners met at
// both ends of a read, overlaps of a read with itself, equal lengths and portances.
// Reads 1..reads; about one read in twenty is removed and keeps its lists.
Table RandomTable(unsigned seed, int reads) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Table tb(static_cast<uint32_t>(reads));
  for (int id = 1; id <= reads; id++) {
    tb.Read(id, 8000 + 500 * pick(0, 6));
    tb[id].wing3 = 100 * pick(0, 3);
    tb[id].wing5 = 100 * pick(0, 3);
    if (pick(0, 19) == 0) tb[id].status = -1;
  }
  for (int id = 1; id <= reads; id++) {
    for (int end : {3, 5}) {
      const int n = pick(0, 6);
      for (int k = 0; k < n; k++) {
        // Partners from the neighbourhood, so that partners' lists meet; now and
        // then the read itself.
        int partner = pick(0, 29) == 0 ? id : id + pick(-12, 12);
        if (partner < 1 || partner > reads) continue;
        const int16_t flag = pick(0, 15) == 0 ? 1 : 0;
        ovlwith_t o = Ovl(partner, 1000 * pick(1, 6), static_cast<int16_t>(9800 + 50 * pick(0, 3)),
                          0, flag);
        if (end == 3)
          tb.Add3(id, o);
        else
          tb.Add5(id, o);
      }
    }
  }
  return tb;
}

int LiveReads(Table &tb) {
  int live = 0;
  for (uint32_t id = 0; id <= tb.max; id++)
    if (tb[static_cast<int>(id)].seqlen != 0 && tb[static_cast<int>(id)].status != -1) live++;
  return live;
}

// Everything validation leaves: per read its status and both lists.
std::string State(Table &tb) {
  std::string s;
  for (uint32_t k = 0; k <= tb.max; k++) {
    seqovl_t &r = tb[static_cast<int>(k)];
    s += std::to_string(k) + " " + std::to_string(r.status) + ":";
    for (ovllist_t *list : {r.ovl3, r.ovl5}) {
      for (std::vector<int> v : {Ids(list), Lens(list), Flags(list)}) {
        for (int x : v) s += " " + std::to_string(x);
        s += " |";
      }
    }
    s += "\n";
  }
  return s;
}

// The turns one by one: each read of the order that is not removed validates its 3'
// then its 5' list; then the compaction.
Strings TurnByTurn(Table &tb, const portance_t *order, int count, removals_t *rec) {
  testing::internal::CaptureStderr();
  for (int k = 0; k < count; k++) {
    const int32_t id = order[k].id;
    if (tb[id].status == -1) continue;
    ValidateOverlapsOneEnd(tb.t, tb[id].ovl3, id, "3", rec);
    ValidateOverlapsOneEnd(tb.t, tb[id].ovl5, id, "5", rec);
  }
  stagectx_t cx;
  cx.removals = rec;
  CompressListOfOverlaps(tb.t, tb.max, 1, cx);
  return MessageLines(testing::internal::GetCapturedStderr());
}

// The last removal recorded at each end of each read, and the reads' causes.
std::string Record(const removals_t &rec) {
  std::string s;
  for (uint32_t id = 0; id <= rec.max; id++)
    for (const cause_t &c : rec.fate[id].end)
      s += std::to_string(id) + " " + std::to_string(c.rule) + " " + std::to_string(c.partner) +
           " " + std::to_string(c.a) + "\n";
  return s;
}

TEST(ValidationTurns, PassesGiveWhatTheTurnsOneByOneGive) {
  for (unsigned seed = 1; seed <= 6; seed++) {
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", threads " + std::to_string(threads));
      removals_t one_rec, passes_rec;
      RemovalsStart(&one_rec, 1500, {}, {}, {});
      RemovalsStart(&passes_rec, 1500, {}, {}, {});
      Table one = RandomTable(seed, 1500);
      Table passes = RandomTable(seed, 1500);
      const int count = LiveReads(one);
      portance_t *order = nullptr;
      InitPortance(&order, count, one.t, one.max);
      // A read removed after the order was made takes no turn.
      if (seed % 2 == 0) {
        one[order[count / 2].id].status = -1;
        passes[order[count / 2].id].status = -1;
      }
      const Strings expected = TurnByTurn(one, order, count, &one_rec);
      testing::internal::CaptureStderr();
      stagectx_t cx;
      cx.threads = threads;
      cx.removals = &passes_rec;
      ValidateOverlaps(passes.t, passes.max, order, count, cx);
      const Strings got = MessageLines(testing::internal::GetCapturedStderr());
      free(order);
      ASSERT_GT(expected.size(), 1000u);  // the tables make a real trace
      EXPECT_GE(WorkerPoolHelpers(), threads - 1);  // the passes ran on `threads` threads
      EXPECT_EQ(got, expected);
      EXPECT_EQ(State(passes), State(one));
      EXPECT_EQ(Record(passes_rec), Record(one_rec));
    }
  }
}

}  // namespace
