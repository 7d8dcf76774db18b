#include "dialogue/dialogue_state.h"

namespace kestrune {

bool is_no_answer(std::string_view answer) {
    return answer == "N" || answer == "n";
}

}  // namespace kestrune
