// Letter case where the program changes it: the letters a to z become A to Z
// and every other code stays, whatever the host's locale says of it.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

constexpr char capital(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string capitals(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = capital(c);
    return result;
}

}  // namespace kestrune
