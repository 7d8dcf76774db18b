#include "console/terminal/detail/key_source.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace kestrune {

void read_source_keys(KeySource& source, KeyDecoder& decoder, ConsoleBackend& clock,
                      std::vector<Keystroke>& keys, WaitOutcome& outcome) {
    char bytes[4096];
    ssize_t n = ::read(source.fd, bytes, sizeof bytes);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        n = 0;
    }
    if (n == 0) {
        source.open = false;
        // A terminal that hangs up ends the run like SIGHUP; a file or a
        // pipe has simply run out.
        if (source.is_terminal) {
            outcome.termination_requested = true;
        } else {
            outcome.end_of_input = true;
        }
        return;
    }
    if (source.is_terminal) {
        // The decoder's Esc timing counts whole milliseconds.
        decoder_feed(decoder, std::string_view(bytes, static_cast<std::size_t>(n)),
                     clock.now_us() / 1000, keys);
        return;
    }
    // Redirected input: each byte is the key with that code; CR is Enter
    // and LF is ignored.
    for (ssize_t i = 0; i < n; ++i) {
        auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte != '\n') keys.push_back(character_key(byte));
    }
}

}  // namespace kestrune
