/*
 * Turns bytes into readable text one at a time: a table of short names is asked first, and bytes
 * it lacks become hex or are copied.
 */
#include "tests/support/escaped.h"

namespace kestrune::testing {

namespace {

// The named escapes; every other unprintable byte is \xNN.
const char* named(unsigned char byte) {
    switch (byte) {
        case 0x1B:
            return "\\e";
        case '\b':
            return "\\b";
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\a':
            return "\\a";
        // Doubled so that a real backslash before "x1b" cannot read as an escape.
        case '\\':
            return "\\\\";
        default:
            return nullptr;
    }
}

}  // namespace

std::string escaped(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // Where char is signed, bytes from 128 on would be negative and index outside hex.
        const auto byte = static_cast<unsigned char>(c);
        if (const char* name = named(byte)) {
            out += name;
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            // High half first: 0x9C gives "9", then "c".
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kestrune::testing
