// Keys decoded from bytes a terminal sends, all fed at once and then given
// time enough for anything pending (a lone Esc) to become a key.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "console/keyboard/key_decoder.h"

namespace kestrune::testing {

// entry_keys: the keys the terminal's own entry names (KeyDecoder::entry_keys).
inline std::vector<Keystroke> decode(std::string_view bytes,
                                     std::vector<EntryKey> entry_keys = {}) {
    KeyDecoder decoder;
    decoder.entry_keys = std::move(entry_keys);
    std::vector<Keystroke> keys;
    decoder_feed(decoder, bytes, 0, keys);
    decoder_expire(decoder, 100'000, keys);
    return keys;
}

}  // namespace kestrune::testing
