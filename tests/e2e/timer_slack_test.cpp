// The running program asks the kernel for the least timer slack, so that a
// pause's wait ends at its tick rather than up to 50 us after it.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

TEST(KestruneTimers, TheLeastTimerSlackWhileItRuns) {
    PtySession s(kestrune_options());
    ASSERT_TRUE(s.wait_for_text_at(9, 23, title_text)) << s.screen_dump();
    std::ifstream slack("/proc/" + std::to_string(s.pid()) + "/timerslack_ns");
    long nanoseconds = -1;
    ASSERT_TRUE(slack >> nanoseconds) << "no timerslack_ns for the program";
    EXPECT_EQ(nanoseconds, 1);
}

}  // namespace
}  // namespace kestrune::e2e
