// Reading keys from standard input. From a terminal its bytes go through the
// key decoder; redirected input gives one key per byte.
#pragma once

#include <cstdint>
#include <vector>

#include "console/keyboard/key_decoder.h"
#include "console/runtime/console_record.h"

namespace kestrune {

struct KeySource {
    int fd = -1;
    bool is_terminal = false;  // false: a file or a pipe
    bool open = true;          // false once the input has ended
};

// Reads what is waiting on the source (at least one byte, or the end) and
// appends the keys to `keys`; the clock of the backend the source belongs to
// stamps the bytes for the decoder's Esc timing. The end of a terminal's input is a hang-up and
// asks for the run to end; the end of a file or pipe is the end of input.
void read_source_keys(KeySource& source, KeyDecoder& decoder, ConsoleBackend& clock,
                      std::vector<Keystroke>& keys, WaitOutcome& outcome);

}  // namespace kestrune
