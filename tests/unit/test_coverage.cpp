// Coverage statistics: mean and largest number of overlaps per end, over the live
// reads that have overlaps at both ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "coverage.h"
#include "stage_fixtures.h"

using stagefix::Ovl;
using stagefix::Table;

namespace {

void AddMany(Table &tb, int id, int right, int left) {
  for (int i = 0; i < right; i++) tb.Add3(id, Ovl(1, 1000));
  for (int i = 0; i < left; i++) tb.Add5(id, Ovl(1, 1000));
}

TEST(Coverage, MeanAndMaximumOverQualifyingReads) {
  Table tb(6);
  tb.Read(1, 9000);
  AddMany(tb, 1, 2, 4);
  tb.Read(2, 9000);
  AddMany(tb, 2, 7, 0);  // one empty end: ignored entirely
  tb.Read(3, 9000);
  AddMany(tb, 3, 8, 8);  // removed
  tb[3].status = -1;
  AddMany(tb, 4, 9, 9);  // absent
  tb.Read(5, 9000);
  AddMany(tb, 5, 0, 3);
  tb.Read(6, 9000);  // the largest identifier counts like any other
  AddMany(tb, 6, 6, 1);
  // Records already marked removed but not yet compacted are counted.
  OvlData(tb[6].ovl3)[0].len = 0;

  double mean = 0;
  int maxcov = -1;
  testing::internal::CaptureStderr();
  GetMeanCov(tb.t, tb.max, &mean, &maxcov, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "mean cov=3.2500, max cov=6\n");
  EXPECT_DOUBLE_EQ(mean, 13.0 / 4.0);
  EXPECT_EQ(maxcov, 6);

  testing::internal::CaptureStderr();
  GetMeanCov(tb.t, tb.max, &mean, &maxcov, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(maxcov, 6);
}

TEST(Coverage, NoQualifyingReadGivesNotANumber) {
  Table tb(2);
  tb.Read(1, 9000);
  AddMany(tb, 1, 3, 0);
  double mean = 0;
  int maxcov = -1;
  testing::internal::CaptureStderr();
  GetMeanCov(tb.t, tb.max, &mean, &maxcov, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::isnan(mean));
  EXPECT_EQ(maxcov, 0);
  // 0/0 may carry either sign; the C library writes "nan" or "-nan".
  EXPECT_TRUE(err == "mean cov=nan, max cov=0\n" || err == "mean cov=-nan, max cov=0\n") << err;
}

}  // namespace
