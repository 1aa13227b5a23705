// Hand-built read tables and small files for the tests of the filter stages.
#ifndef OVSIFT_TESTS_STAGE_FIXTURES_H
#define OVSIFT_TESTS_STAGE_FIXTURES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compaction.h"
#include "readtable.h"

namespace stagefix {

// Code under test that ended the process with exit status 0 outside a death test would
// pass for a successful run of the test binary before any failure is reported. Once
// armed, an end of the process inside a test body of the armed process (not of a
// death-test child) is turned into a failure.
inline pid_t &GuardedPid() {
  static pid_t pid = 0;
  return pid;
}

inline void EndInsideTest() {
  if (GuardedPid() != getpid() || testing::internal::InDeathTestChild()) return;
  const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return;
  // Standard output: standard error may be captured by the test at this point.
  fflush(stderr);
  printf("\nThe process ended inside test %s.%s\n", test->test_suite_name(), test->name());
  fflush(stdout);
  _exit(1);
}

inline void ArmExitGuard() {
  if (GuardedPid() != 0) return;
  GuardedPid() = getpid();
  atexit(EndInsideTest);
}

// A read table for identifiers 0..max, initialised as the driver does. The table is
// never released, as in the program.
struct Table {
  explicit Table(uint32_t m) : max(m) {
    ArmExitGuard();
    NewReadTable(max, &t, &regions);
  }

  seqovl_t &operator[](int id) { return t[id]; }

  // Makes read `id` present, with the given length.
  Table &Read(int id, int32_t seqlen) {
    t[id].seqlen = seqlen;
    t[id].qlen = seqlen;
    return *this;
  }
  Table &Add3(int id, const ovlwith_t &o) {
    OvlListPush(t[id].ovl3, o);
    return *this;
  }
  Table &Add5(int id, const ovlwith_t &o) {
    OvlListPush(t[id].ovl5, o);
    return *this;
  }

  seqovl_t *t = nullptr;
  UT_array **regions = nullptr;
  uint32_t max;
};

// An overlap record with partner `id`.
inline ovlwith_t Ovl(int32_t id, int32_t len, int16_t pci = 9900, int32_t wing = 0,
                     int16_t flag = 0) {
  ovlwith_t o;
  o.id = id;
  o.len = len;
  o.wing = wing;
  o.pci = pci;
  o.flag = static_cast<int8_t>(flag);
  o.spare = 0;
  return o;
}

inline const ovlwith_t &At(ovllist_t *list, unsigned i) { return OvlData(list)[i]; }

// Partner identifiers of a list, in list order.
inline std::vector<int> Ids(ovllist_t *list) {
  std::vector<int> ids;
  for (unsigned i = 0; i < OvlCount(list); i++) ids.push_back(OvlData(list)[i].id);
  return ids;
}

// Overlap lengths of a list, in list order.
inline std::vector<int> Lens(ovllist_t *list) {
  std::vector<int> lens;
  for (unsigned i = 0; i < OvlCount(list); i++) lens.push_back(OvlData(list)[i].len);
  return lens;
}

inline std::vector<int> Flags(ovllist_t *list) {
  std::vector<int> flags;
  for (unsigned i = 0; i < OvlCount(list); i++) flags.push_back(OvlData(list)[i].flag);
  return flags;
}

// The lines of captured standard error, with the time stamp of every progress line
// ("DATE <stage>: <time>") cut off, leaving "DATE <stage>".
inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "DATE ") == 0) {
      // Stage labels hold no ": "; the time stamp ("YYYYMMDD hh:mm:ss") follows it.
      size_t colon = line.find(": ", 5);
      if (colon != std::string::npos) line.resize(colon);
    }
    lines.push_back(line);
  }
  return lines;
}

// The captured lines that are not progress lines.
inline std::vector<std::string> MessageLines(const std::string &text) {
  std::vector<std::string> out;
  for (const std::string &l : Lines(text))
    if (l.compare(0, 5, "DATE ") != 0) out.push_back(l);
  return out;
}

// Writes `content` to a new file under the test temporary folder and returns its path.
inline std::string WriteTempFile(const std::string &stem, const std::string &content) {
  static int serial = 0;
  std::string path = ::testing::TempDir() + "ovsift_" + stem + "_" +
                     std::to_string(static_cast<long>(getpid())) + "_" + std::to_string(serial++);
  FILE *f = fopen(path.c_str(), "w");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot create " << path;
    return path;
  }
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
  return path;
}

inline std::string ReadFile(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "r");
  if (f == nullptr) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

// A random table as a stage leaves it before its closing compaction: reads present or
// absent, removed or not, overlaps of any length with any partner and flags of every
// kind, compacted once, then some overlaps dropped and some reads removed. The same
// seed gives the same table.
inline Table RandomStagedTable(uint32_t seed) {
  std::mt19937 rng(seed);
  const uint32_t max = 4 + rng() % 40;
  Table tb(max);
  for (uint32_t id = 0; id <= max; id++) {
    if (rng() % 8 == 0) continue;  // absent
    tb.Read(static_cast<int>(id), 5000);
    if (rng() % 10 == 0) tb[static_cast<int>(id)].status = -1;
    for (int k = static_cast<int>(rng() % 6); k > 0; k--) {
      const ovlwith_t o = Ovl(static_cast<int32_t>(rng() % (max + 1)), static_cast<int32_t>(rng() % 5) * 100 - 100,
                              9900, 0, static_cast<int16_t>(static_cast<int>(rng() % 3) - 1));
      if (rng() % 2 == 0)
        tb.Add3(static_cast<int>(id), o);
      else
        tb.Add5(static_cast<int>(id), o);
    }
  }
  testing::internal::CaptureStderr();
  CompressListOfOverlaps(tb.t, tb.max, 0);
  testing::internal::GetCapturedStderr();
  for (uint32_t id = 0; id <= max; id++) {
    seqovl_t &r = tb[static_cast<int>(id)];
    if (r.status == -1) continue;
    if (rng() % 8 == 0) r.status = -1;
    for (ovllist_t *list : {r.ovl3, r.ovl5})
      if (OvlCount(list) > 0 && rng() % 4 == 0) OvlData(list)[rng() % OvlCount(list)].len = 0;
  }
  return tb;
}

}  // namespace stagefix

#endif
