// Progress lines and the peak-memory figure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "general/runlog.h"
#include "test_files.h"

namespace {

TEST(RunLog, ProgressLineHasTheMessageThenALocalTimeStamp) {
  setenv("TZ", "UTC", 1);
  tzset();
  testing::internal::CaptureStderr();
  time_t before = time(nullptr);
  Date("LoadOverlaps");
  time_t after = time(nullptr);
  std::string line = testing::internal::GetCapturedStderr();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex("DATE LoadOverlaps: (\\d{8} \\d\\d:\\d\\d:\\d\\d)\n")))
      << line;
  char expect_before[32], expect_after[32];
  struct tm t;
  strftime(expect_before, sizeof expect_before, "%Y%m%d %H:%M:%S", gmtime_r(&before, &t));
  strftime(expect_after, sizeof expect_after, "%Y%m%d %H:%M:%S", gmtime_r(&after, &t));
  EXPECT_TRUE(m[1] == expect_before || m[1] == expect_after) << m[1];
  char *stamp = GetTime();
  EXPECT_EQ(strlen(stamp), 17u);
  free(stamp);
}

TEST(RunLog, PeakMemoryOnlyGrows) {
  TempDir dir;
  std::string low = dir.Write("low", "Name:\tx\nVmPeak:\t  1000 kB\nVmSize:\t 900 kB\n");
  std::string high = dir.Write("high", "VmPeak:\t  5000 kB\n");
  std::string none = dir.Write("none", "Name:\tx\n");
  uint64_t peak = 0;
  InitMaxMemUsageFrom(high.c_str(), &peak);
  EXPECT_EQ(peak, 5000u);
  InitMaxMemUsageFrom(low.c_str(), &peak);
  EXPECT_EQ(peak, 5000u);
  InitMaxMemUsageFrom(none.c_str(), &peak);
  EXPECT_EQ(peak, 5000u);
  testing::internal::CaptureStderr();
  InitMaxMemUsageFrom("/nonexistent/status", &peak);
  std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_EQ(peak, 5000u);
  EXPECT_TRUE(std::regex_match(warning, std::regex("Warning: unable to get memory usage for pid: \\d+")))
      << warning;  // no line end: the next message follows on the same line
  uint64_t own = 0;
  InitMaxMemUsage(&own);
  EXPECT_GT(own, 0u);
}

}  // namespace
