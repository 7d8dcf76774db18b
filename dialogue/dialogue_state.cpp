#include "dialogue/dialogue_state.h"

#include <string.h>

namespace kestrune {

bool is_no_answer(std::string_view answer) {
    return answer == "N" || answer == "n";
}

void wipe_text(std::string& text) {
    // explicit_bzero, unlike a plain fill, is never left out as a store
    // that nothing reads.
    explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace kestrune
