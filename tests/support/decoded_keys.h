// Keys decoded from bytes a terminal sends, all fed at once and then given
// time enough for anything pending (a lone Esc) to become a key.
#pragma once

#include <string_view>
#include <vector>

#include "console/keyboard/key_decoder.h"

namespace kestrune::testing {

inline std::vector<Keystroke> decode(std::string_view bytes) {
    KeyDecoder decoder;
    std::vector<Keystroke> keys;
    decoder_feed(decoder, bytes, 0, keys);
    decoder_expire(decoder, 100'000, keys);
    return keys;
}

}  // namespace kestrune::testing
