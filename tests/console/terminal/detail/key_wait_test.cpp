// After a lone Esc the wait for keys blocks until the decoder's Esc
// deadline, so that the wait for the rest of a sequence blocks instead of
// spinning.
#include "console/terminal/detail/key_wait.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "console/keyboard/key_decoder.h"

namespace kestrune {
namespace {

// The wait for keys after bytes that arrived at 5 s on the monotonic clock:
// a lone Esc waits until its deadline, the start of a sequence until the
// sequence's, then the deadline of the wait itself where that comes first.
TEST(KeyWait, UntilTheEscDeadline) {
    constexpr std::int64_t arrived_ms = 5'000;
    constexpr std::int64_t arrived_us = arrived_ms * 1000;
    struct Case {
        const char* name;
        const char* bytes;
        std::int64_t now_us;
        std::optional<std::int64_t> deadline_us;
        std::optional<std::int64_t> wait_us;
    };
    const Case cases[] = {
        {"lone Esc, at once", "\x1b", arrived_us, std::nullopt, lone_esc_timeout_ms * 1000},
        {"lone Esc, 15 ms later", "\x1b", arrived_us + 15'000, std::nullopt,
         lone_esc_timeout_ms * 1000 - 15'000},
        {"lone Esc, its time up", "\x1b", arrived_us + lone_esc_timeout_ms * 1000, std::nullopt, 0},
        {"lone Esc in a pause that ends first", "\x1b", arrived_us, arrived_us + 10'000, 10'000},
        {"lone Esc in a pause that ends later", "\x1b", arrived_us, arrived_us + 2'000'000,
         lone_esc_timeout_ms * 1000},
        {"a sequence begun", "\x1b[", arrived_us, std::nullopt, sequence_timeout_ms * 1000},
        {"nothing pending, a pause", "a", arrived_us, arrived_us + 2'000'000, 2'000'000},
        {"nothing pending, no limit", "a", arrived_us, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        std::vector<Keystroke> keys;
        decoder_feed(decoder, c.bytes, arrived_ms, keys);
        EXPECT_EQ(key_wait_us(c.deadline_us, decoder_deadline(decoder), c.now_us), c.wait_us);
    }
}

}  // namespace
}  // namespace kestrune
