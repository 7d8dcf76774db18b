// The renderer's own time for the frames that end a pause and for a typed
// key: between a pause's wake-up and the frame it shows, this is the
// program's part. Measured in this process on the renderer itself, warm,
// with the terminal's rows shifted as on an 80-column xterm.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrune::bench {

struct RenderTimes {
    std::vector<std::int64_t> clear_ns;  // the unscramble screen cleared, as after a reading pause
    std::vector<std::int64_t> menu_ns;   // the menu drawn on the cleared screen, after its pause
    std::vector<std::int64_t> key_ns;    // one key at the end of the menu's line
};

RenderTimes measure_render_times(int runs);

}  // namespace kestrune::bench
