// The progress line: quiet for the first second, then drawn at most ten times
// a second, and taken off again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/progress.h"

namespace expr {
namespace {

int64_t gNow = 0;
int64_t FakeNow() {
  return gNow;
}

TEST(Progress, QuietForASecondThenThrottled) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* terminal = open_memstream(&text, &size);
  ASSERT_NE(terminal, nullptr);
  gNow = 5000;
  {
    TProgress progress(terminal, 1000, FakeNow);
    gNow = 5999;
    progress.Update(100, 10);  // within the first second: nothing
    gNow = 6000;
    progress.Update(500, 50);
    gNow = 6050;
    progress.Update(600, 60);  // too soon after the last
    gNow = 6100;
    progress.Update(2000, 200);  // done beyond the total shows as 100%
    progress.Clear();
    progress.Update(700, 70);  // after a Clear, drawn again at once
  }                            // taken off when done
  std::fclose(terminal);
  EXPECT_EQ(std::string(text, size),
            "\r[###############...............] 50%  50 rows"
            "\r[##############################] 100%  200 rows"
            "\r\x1b[K"
            "\r[#####################.........] 70%  70 rows"
            "\r\x1b[K");
  std::free(text);
}

TEST(Progress, LineWithoutATotalCountsRows) {
  EXPECT_EQ(TProgress::Line(123, 0, 1), "1 row");
  EXPECT_EQ(TProgress::Line(123, 0, 4567), "4567 rows");
  EXPECT_EQ(TProgress::Line(0, 10, 0), "[..............................] 0%  0 rows");
}

}  // namespace
}  // namespace expr
