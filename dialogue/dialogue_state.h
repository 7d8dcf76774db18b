// The one record of the dialogue's working values, and the yes/no test.
#pragma once

#include <string>
#include <string_view>

#include "cipher/transforms.h"

namespace kestrune {

struct DialogueState {
    std::string access_entry;
    float menu_choice = 0;
    std::string printout_answer;
    std::string sentence;
    std::string scrambled_text;
    std::string save_answer;
    std::string save_file_name;
    std::string review_answer;
    std::string review_file_name;
    std::string scrambled_message;
    UnscrambledText plain_text;
};

// "N" or "n" means no; every other text, the empty one included, means yes.
bool is_no_answer(std::string_view answer);

// Overwrites every character of a text that held a secret, then empties it:
// clearing alone would leave the characters in memory.
void wipe_text(std::string& text);

}  // namespace kestrune
