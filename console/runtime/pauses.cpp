#include "console/runtime/pauses.h"

#include "console/errors/end_request.h"
#include "console/runtime/input_waits.h"

namespace kestrune {

namespace {

// The PC timer: 1 193 182 / 65 536 ticks per second. Tick k falls at
// k * 65 536 000 000 / 1 193 182 microseconds on the monotonic clock; a
// deadline is the first whole microsecond at or after its tick, so a pause
// ends inside its last tick.
constexpr std::int64_t tick_numerator_us = 65'536'000'000;
constexpr std::int64_t tick_denominator = 1'193'182;
// Pauses of this many seconds or more, like 0 or less, have no time limit.
constexpr int unlimited_pause_seconds = 131072;

std::int64_t ticks_for(int seconds) {
    return 18LL * seconds + (seconds + 2) / 5;
}

// Both conversions split off the whole periods of the ratio first: the
// products of a clock that has run for months would not fit in 64 bits.
std::int64_t tick_time_us(std::int64_t tick) {
    const std::int64_t rest = tick % tick_denominator;
    return tick / tick_denominator * tick_numerator_us +
           (rest * tick_numerator_us + tick_denominator - 1) / tick_denominator;
}

std::int64_t tick_at_or_before(std::int64_t time_us) {
    const std::int64_t rest = time_us % tick_numerator_us;
    return time_us / tick_numerator_us * tick_denominator +
           rest * tick_denominator / tick_numerator_us;
}

// Input from a file or a pipe brings no key presses: the pause runs its full
// time (or, without a limit, ends at once).
void pause_without_key_presses(Console& console, std::optional<std::int64_t> deadline) {
    if (!deadline) return;
    present_screen(console);
    WaitOutcome outcome = console.backend->sleep_until(*deadline);
    if (outcome.termination_requested) throw EndRequest{};
    if (outcome.break_requested) console.break_pending = true;
}

}  // namespace

std::optional<std::int64_t> pause_length_us(int seconds) {
    if (seconds <= 0 || seconds >= unlimited_pause_seconds) return std::nullopt;
    return tick_time_us(ticks_for(seconds));
}

void pause_seconds(Console& console, int seconds) {
    console.screen.cursor_visible = false;
    // Keys that have already arrived belong to the queue and do not end it.
    gather_pending_input(console);
    std::optional<std::int64_t> deadline;
    if (pause_length_us(seconds)) {
        // The pause ends on a tick of the PC timer: the first tick counted is
        // the first one after the start.
        std::int64_t start = console.backend->now_us();
        deadline = tick_time_us(tick_at_or_before(start) + ticks_for(seconds));
    }
    if (!console.backend->stdin_is_console() || console.input_ended) {
        pause_without_key_presses(console, deadline);
        return;
    }
    // A break during the pause ends it like a key press and stays remembered
    // for line entry; a break remembered from before does not end it.
    const std::size_t queued = console.queue.size();
    const bool break_before = console.break_pending;
    console.break_pending = false;
    while (!deadline || console.backend->now_us() < *deadline) {
        gather_input(console, deadline);
        if (console.queue.size() > queued || console.break_pending || console.input_ended) break;
    }
    console.break_pending = console.break_pending || break_before;
}

}  // namespace kestrune
