// Allocation failures of the growable arrays and of the parameter table end the
// process through the common out-of-memory exit: one line naming the data, status 255.
#include <gtest/gtest.h>

#include <cstdint>

#include "paramparser/paramparser.h"
#include "readtable.h"

namespace {

TEST(OutOfMemoryDeathTest, GrowableArrayThatCannotGrowNamesTheList) {
  // Elements of 1 MiB: reserving 2^30 of them asks for 2^50 bytes, which no
  // allocator grants.
  const UT_icd huge = {1u << 20, nullptr, nullptr, nullptr};
  EXPECT_EXIT(
      {
        UT_array *a;
        utarray_new(a, &huge);
        utarray_reserve(a, 1u << 30);
      },
      testing::ExitedWithCode(255),
      // AddressSanitizer's allocator may warn first, on a line of its own.
      "(^|\n)ovsift/FATAL error: out of memory while allocating an overlap or region list\n$");
}

TEST(OutOfMemoryDeathTest, ParameterTableFailureNamesTheTable) {
  // The hash table's own fatal handler, as the table calls it when a bucket array
  // cannot be allocated.
  EXPECT_EXIT(uthash_fatal("out of memory"), testing::ExitedWithCode(255),
              "^ovsift/FATAL error: out of memory while allocating the parameter table\n$");
}

}  // namespace
