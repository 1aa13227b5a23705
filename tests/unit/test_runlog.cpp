// Progress lines and the peak-memory figure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <unistd.h>

#include "general/runlog.h"
#include "test_files.h"

namespace {

TEST(RunLog, ProgressLineHasTheMessageThenALocalTimeStamp) {
  // The stamp is in local time. With the zone set to UTC it can be compared with what gmtime_r
  // gives.
  setenv("TZ", "UTC", 1);
  tzset();
  testing::internal::CaptureStderr();
  // The second may change during the call, so the clock is read on both sides and either stamp is
  // accepted.
  time_t before = time(nullptr);
  Date("LoadOverlaps");
  time_t after = time(nullptr);
  std::string line = testing::internal::GetCapturedStderr();
  const std::string prefix = "DATE LoadOverlaps: ";
  // The stamp takes 8 + 1 + 8 = 17 characters, and the line end makes 18.
  ASSERT_EQ(line.size(), prefix.size() + 18) << line;
  ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
  ASSERT_EQ(line.back(), '\n');
  std::string stamp_text = line.substr(prefix.size(), 17);
  char expect_before[32], expect_after[32];
  struct tm t;
  strftime(expect_before, sizeof expect_before, "%Y%m%d %H:%M:%S", gmtime_r(&before, &t));
  strftime(expect_after, sizeof expect_after, "%Y%m%d %H:%M:%S", gmtime_r(&after, &t));
  EXPECT_TRUE(stamp_text == expect_before || stamp_text == expect_after) << stamp_text;
  // The caller owns the returned text and has to free it.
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
  // The highest figure goes first, so that the later 1000 kB, the file without a VmPeak line and
  // the unreadable path each have a value they could wrongly lower or clear.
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
  // No line end: the next message follows on the same line.
  EXPECT_EQ(warning, "Warning: unable to get memory usage for pid: " + std::to_string(getpid()));
  uint64_t own = 0;
  InitMaxMemUsage(&own);
  EXPECT_GT(own, 0u);
}

}  // namespace
