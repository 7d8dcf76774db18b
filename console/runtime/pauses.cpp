#include "console/runtime/pauses.h"

#include "console/errors/end_request.h"
#include "console/runtime/input_waits.h"

namespace kestrune {

namespace {

// The PC timer: 1 193 182 / 65 536 ticks per second. Tick k falls at
// k * 65 536 000 / 1 193 182 milliseconds on the monotonic clock.
constexpr std::int64_t tick_numerator_ms = 65'536'000;
constexpr std::int64_t tick_denominator = 1'193'182;
// Pauses of this many seconds or more, like 0 or less, have no time limit.
constexpr int unlimited_pause_seconds = 131072;

std::int64_t ticks_for(int seconds) {
    return 18LL * seconds + (seconds + 2) / 5;
}

std::int64_t tick_time_ms(std::int64_t tick) {
    return (tick * tick_numerator_ms + tick_denominator - 1) / tick_denominator;
}

std::int64_t tick_at_or_before(std::int64_t time_ms) {
    return time_ms * tick_denominator / tick_numerator_ms;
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

std::optional<std::int64_t> pause_length_ms(int seconds) {
    if (seconds <= 0 || seconds >= unlimited_pause_seconds) return std::nullopt;
    return tick_time_ms(ticks_for(seconds));
}

void pause_seconds(Console& console, int seconds) {
    console.screen.cursor_visible = false;
    // Keys that have already arrived belong to the queue and do not end it.
    gather_pending_input(console);
    std::optional<std::int64_t> deadline;
    if (pause_length_ms(seconds)) {
        // The pause ends on a tick of the PC timer: the first tick counted is
        // the first one after the start.
        std::int64_t start = console.backend->now_ms();
        deadline = tick_time_ms(tick_at_or_before(start) + ticks_for(seconds));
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
    while (!deadline || console.backend->now_ms() < *deadline) {
        gather_input(console, deadline);
        if (console.queue.size() > queued || console.break_pending || console.input_ended) break;
    }
    console.break_pending = console.break_pending || break_before;
}

}  // namespace kestrune
