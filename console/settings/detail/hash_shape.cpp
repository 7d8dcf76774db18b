#include "console/settings/detail/hash_shape.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kestrune {

namespace {

// The alphabet of crypt's checksums (bcrypt orders it differently, with the
// same characters).
bool is_crypt_base64(char c) {
    return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

bool all_crypt_base64(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_crypt_base64);
}

struct Shape {
    std::string_view prefix;
    std::size_t checksum_length;  // the characters after the last "$"
};

// The methods whose checksum follows the last "$" of the setting.
constexpr std::array<Shape, 5> shapes{{
    {"$y$", 43},   // yescrypt
    {"$gy$", 43},  // gost-yescrypt
    {"$7$", 43},   // scrypt
    {"$6$", 86},   // sha512crypt
    {"$5$", 43},   // sha256crypt
}};

// bcrypt: "$2b$", two digits of cost, "$", then 22 characters of salt and 31
// of checksum with no "$" between them: 60 characters in all.
constexpr std::array<std::string_view, 3> bcrypt_prefixes{"$2a$", "$2b$", "$2y$"};
constexpr std::size_t bcrypt_length = 60;
constexpr std::size_t bcrypt_setting_length = 7;  // "$2b$12$"

}  // namespace

std::optional<bool> hash_is_complete(std::string_view hash) {
    for (std::string_view prefix : bcrypt_prefixes) {
        if (!hash.starts_with(prefix)) continue;
        return hash.size() == bcrypt_length && all_crypt_base64(hash.substr(bcrypt_setting_length));
    }
    for (const Shape& shape : shapes) {
        if (!hash.starts_with(shape.prefix)) continue;
        const std::size_t last = hash.rfind('$');
        if (last < shape.prefix.size()) return false;  // no salt field at all
        const std::string_view checksum = hash.substr(last + 1);
        return checksum.size() == shape.checksum_length && all_crypt_base64(checksum);
    }
    return std::nullopt;
}

}  // namespace kestrune
