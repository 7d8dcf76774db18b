// The limits on what checking a stored hash may cost, the floors below which
// it is too cheap to stand up to guessing, and a reader for the cost
// parameters of each crypt(3) method that has them.
#include "console/settings/detail/hash_cost.h"

#include <cstdint>
#include <limits>

namespace kestrune {
namespace {

using Fault = std::optional<std::string>;
using Count = std::uint64_t;

constexpr Count kib = 1024;
constexpr Count mib = 1024 * kib;

// ---------------------------------------------------------------------------
// The limits
// ---------------------------------------------------------------------------

// kestrune-passwd makes yescrypt hashes with N=2^12 and r=32: 16 MiB of
// memory and some 25 ms of one core. Each limit lies far above that, where
// one check takes up to about a second of one core of an ordinary machine and
// at most 256 MiB of memory.

// bcrypt: the cost is the base-2 logarithm of the rounds, so each step
// doubles the time; cost 13 is about half a second.
constexpr Count bcrypt_cost_limit = 13;
// sha256crypt and sha512crypt: "rounds=N", 5000 when it is not given.
constexpr Count sha_crypt_rounds_limit = 1'000'000;
// sha1crypt: iterations of HMAC-SHA1.
constexpr Count sha1_crypt_rounds_limit = 500'000;
// SunMD5: "rounds=N", rounds beyond its fixed 4096.
constexpr Count sun_md5_rounds_limit = 500'000;
// bsdicrypt: iterations of DES.
constexpr Count bsdi_crypt_count_limit = 4'000'000;
// yescrypt, gost-yescrypt and scrypt: the array of N blocks of 128 * r bytes
// (256 MiB is what crypt_gensalt makes for yescrypt cost 9: N=2^16, r=32) ...
constexpr Count array_limit = 256 * mib;
// ... the buffers beside it, which grow with r and the number of lanes p;
// they go through PBKDF2-SHA256, some twenty times slower per byte than the
// mixing of the array, so they are held small ...
constexpr Count buffers_limit = 1 * mib;
// ... and the bytes of the array mixed over all passes: four passes over the
// largest array, which takes about as long as the other limits.
constexpr Count mixing_limit = 1024 * mib;

// ---------------------------------------------------------------------------
// The floors
// ---------------------------------------------------------------------------

// The access word has seven letters, 26^7 words in all, and the settings
// file may be readable by everyone: a cheap hash lets its reader try them
// all (sha512crypt at 1000 rounds falls in about 30 core-days). A hash is
// refused below the cost that crypt_gensalt itself gives when no cost is
// asked for, which is also what tools such as mkpasswd make by default.

// bcrypt: crypt_gensalt's cost 5.
constexpr Count bcrypt_cost_floor = 5;
// sha256crypt and sha512crypt: 5000 rounds, the cost when none is written.
constexpr Count sha_crypt_rounds_floor = 5000;
// yescrypt, gost-yescrypt and scrypt: an array of 16 MiB, crypt_gensalt's
// yescrypt default (N=2^12, r=32) and what kestrune-passwd makes.
constexpr Count array_floor = 16 * mib;

// ---------------------------------------------------------------------------
// Reading numbers
// ---------------------------------------------------------------------------

constexpr Count saturated = std::numeric_limits<Count>::max();

Count times(Count a, Count b) {
    if (a != 0 && b > saturated / a) return saturated;
    return a * b;
}

Count plus(Count a, Count b) {
    return b > saturated - a ? saturated : a + b;
}

Count rounded_up(Count bytes, Count unit) {
    return bytes / unit + (bytes % unit != 0 ? 1 : 0);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool take(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
}

// Decimal digits at the front of the text, taken off it: their value (held
// at the largest count rather than wrapping) and the digits as written.
struct Number {
    Count value = 0;
    std::string_view digits;
};

std::optional<Number> take_number(std::string_view& text) {
    std::size_t length = 0;
    Count value = 0;
    while (length < text.size() && is_digit(text[length])) {
        value = plus(times(value, 10), static_cast<Count>(text[length] - '0'));
        ++length;
    }
    if (length == 0) return std::nullopt;
    Number number{value, text.substr(0, length)};
    text.remove_prefix(length);
    return number;
}

// The place of a character in crypt's base-64 alphabet "./0-9A-Za-z", or -1.
int base64_value(char c) {
    if (c == '.' || c == '/') return c - '.';
    if (is_digit(c)) return c - '0' + 2;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 12;
    if (c >= 'a' && c <= 'z') return c - 'a' + 38;
    return -1;
}

// `count` characters taken as 6-bit digits, the lowest first; nothing when
// one of them is not in the alphabet.
std::optional<Count> take_fixed_base64(std::string_view& text, int count) {
    if (text.size() < static_cast<std::size_t>(count)) return std::nullopt;
    Count value = 0;
    for (int i = 0; i < count; ++i) {
        int digit = base64_value(text[i]);
        if (digit < 0) return std::nullopt;
        value |= static_cast<Count>(digit) << (6 * i);
    }
    text.remove_prefix(static_cast<std::size_t>(count));
    return value;
}

// A yescrypt parameter: a number of one to six characters. The first one's
// place in the alphabet tells how many follow: 0-47 none (the value is the
// place), then ranges of 8, 4, 2, 1 and 1 places for one to five more, each
// range continuing the values where the one before ended. `least` is added,
// since each parameter has its own smallest value.
std::optional<Count> take_yescrypt_number(std::string_view& text, Count least) {
    if (text.empty()) return std::nullopt;
    const int first = base64_value(text.front());
    if (first < 0) return std::nullopt;
    text.remove_prefix(1);
    Count value = least;
    int start = 0, end = 47, more = 0, shift = 0;
    while (first > end) {
        value += static_cast<Count>(end + 1 - start) << shift;
        start = end + 1;
        end = start + (62 - end) / 2;
        ++more;
        shift += 6;
    }
    value += static_cast<Count>(first - start) << shift;
    for (; more > 0; --more) {
        const int digit = text.empty() ? -1 : base64_value(text.front());
        if (digit < 0) return std::nullopt;
        text.remove_prefix(1);
        shift -= 6;
        value += static_cast<Count>(digit) << shift;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Faults
// ---------------------------------------------------------------------------

Fault above_limit(const std::string& cost, std::string_view written, Count limit) {
    return "is too costly to check: " + cost + std::string(written) + " is above the limit of " +
           std::to_string(limit);
}

Fault below_floor(const std::string& cost, std::string_view written, Count floor) {
    return "is too cheap to stand up to guessing: " + cost + std::string(written) +
           " is below the floor of " + std::to_string(floor);
}

Fault unreadable(std::string_view method) {
    return "is a " + std::string(method) + " hash whose cost cannot be read";
}

// ---------------------------------------------------------------------------
// Methods counted in rounds
// ---------------------------------------------------------------------------

// Two digits of cost, then "$".
Fault bcrypt_fault(std::string_view rest) {
    if (rest.size() < 3 || !is_digit(rest[0]) || !is_digit(rest[1]) || rest[2] != '$') {
        return unreadable("bcrypt");
    }
    const Count cost = static_cast<Count>((rest[0] - '0') * 10 + (rest[1] - '0'));
    if (cost > bcrypt_cost_limit)
        return above_limit("bcrypt cost ", rest.substr(0, 2), bcrypt_cost_limit);
    if (cost < bcrypt_cost_floor)
        return below_floor("bcrypt cost ", rest.substr(0, 2), bcrypt_cost_floor);
    return std::nullopt;
}

// A number of rounds, then "$"; `floor` 0 for a method without a floor.
Fault rounds_fault(std::string_view rest, std::string_view method, Count limit, Count floor = 0) {
    std::optional<Number> rounds = take_number(rest);
    if (!rounds || !rest.starts_with('$')) return unreadable(method);
    if (rounds->value > limit) {
        return above_limit(std::string(method) + " rounds=", rounds->digits, limit);
    }
    if (rounds->value < floor) {
        return below_floor(std::string(method) + " rounds=", rounds->digits, floor);
    }
    return std::nullopt;
}

// "rounds=N$" or nothing (5000 rounds), then the salt.
Fault sha_crypt_fault(std::string_view rest, std::string_view method) {
    if (!take(rest, "rounds=")) return std::nullopt;
    return rounds_fault(rest, method, sha_crypt_rounds_limit, sha_crypt_rounds_floor);
}

Fault sha256_crypt_fault(std::string_view rest) {
    return sha_crypt_fault(rest, "sha256crypt");
}

Fault sha512_crypt_fault(std::string_view rest) {
    return sha_crypt_fault(rest, "sha512crypt");
}

Fault sha1_crypt_fault(std::string_view rest) {
    return rounds_fault(rest, "sha1crypt", sha1_crypt_rounds_limit);
}

// After "$md5": "$" or ",", then "rounds=N$" or nothing.
Fault sun_md5_fault(std::string_view rest) {
    if (!take(rest, "$") && !take(rest, ",")) return unreadable("SunMD5");
    if (!take(rest, "rounds=")) return std::nullopt;
    return rounds_fault(rest, "SunMD5", sun_md5_rounds_limit);
}

// Four characters of count, then the salt.
Fault bsdi_crypt_fault(std::string_view rest) {
    std::optional<Count> count = take_fixed_base64(rest, 4);
    if (!count) return unreadable("bsdicrypt");
    if (*count > bsdi_crypt_count_limit) {
        return above_limit("bsdicrypt count ", std::to_string(*count), bsdi_crypt_count_limit);
    }
    return std::nullopt;
}

Fault fixed_cost(std::string_view /*rest*/) {
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Methods counted in memory: yescrypt and scrypt
// ---------------------------------------------------------------------------

struct MixingCost {
    std::string_view method;
    bool read_write = true;  // yescrypt's own mode; false: classic scrypt, and yescrypt's WORM
    Count n_log2 = 0, r = 1, p = 1, t = 0;
};

std::string shown(const MixingCost& cost) {
    std::string text = std::string(cost.method) + " N=2^" + std::to_string(cost.n_log2) +
                       " r=" + std::to_string(cost.r);
    if (cost.p != 1) text += " p=" + std::to_string(cost.p);
    if (cost.t != 0) text += " t=" + std::to_string(cost.t);
    return text;
}

// Passes over the array, in sixths: yescrypt's own mode fills it once and
// then mixes a third of it (t=0), two thirds (t=1) or t-1 times all of it,
// whatever the lanes; the other modes fill it and then mix all of it once,
// one and a half times or t times, in each lane.
Count passes_in_sixths(const MixingCost& cost) {
    const Count t = cost.t;
    if (cost.read_write) return t == 0 ? 8 : t == 1 ? 10 : times(6, t);
    return times(cost.p, t == 0 ? 12 : t == 1 ? 15 : times(6, t + 1));
}

// What crypt allocates and mixes for these parameters, as libxcrypt runs
// them: the array of N blocks; the lanes' blocks, two working blocks and,
// in yescrypt's own mode, 12 KiB of S-boxes for each lane; and the passes
// over the array, which t lengthens. (Large arrays also get a first run over
// a 64th of the array, some 2% more, which is left out.)
Fault mixing_fault(const MixingCost& cost) {
    const Count block = times(128, cost.r);
    const Count array = cost.n_log2 >= 64 ? saturated : times(block, Count{1} << cost.n_log2);
    // Classic scrypt and WORM run their lanes one after another over one
    // array here; a build that runs them side by side gives each lane its
    // own, so they are counted as if each had one.
    const Count memory = cost.read_write ? array : times(array, cost.p);
    const Count sbox_bytes = cost.read_write ? 12 * kib + 64 : 0;
    const Count buffers = plus(times(block, plus(cost.p, 2)), times(sbox_bytes, cost.p));
    const Count mixing = times(array, passes_in_sixths(cost)) / 6;
    const std::string start = "is too costly to check: " + shown(cost);
    if (array < array_floor) {
        return "is too cheap to stand up to guessing: " + shown(cost) + " needs " +
               std::to_string(rounded_up(array, kib)) + " KiB of memory, below the floor of " +
               std::to_string(array_floor / mib) + " MiB";
    }
    if (memory > array_limit) {
        return start + " needs " + std::to_string(rounded_up(memory, mib)) +
               " MiB of memory, above the limit of " + std::to_string(array_limit / mib) + " MiB";
    }
    if (buffers > buffers_limit) {
        return start + " needs " + std::to_string(rounded_up(buffers, kib)) +
               " KiB of buffers besides its array, above the limit of " +
               std::to_string(buffers_limit / kib) + " KiB";
    }
    if (mixing > mixing_limit) {
        return start + " works through " + std::to_string(rounded_up(mixing, mib)) +
               " MiB of memory per check, above the limit of " +
               std::to_string(mixing_limit / mib) + " MiB";
    }
    return std::nullopt;
}

// The flavor, log2 N and r, then when more follows a bit set saying which of
// p, t, the upgrade count g and the ROM size come next, each in that order.
std::optional<MixingCost> read_yescrypt(std::string_view rest, std::string_view method) {
    MixingCost cost{method};
    std::optional<Count> flavor = take_yescrypt_number(rest, 0);
    std::optional<Count> n_log2 = flavor ? take_yescrypt_number(rest, 1) : std::nullopt;
    std::optional<Count> r = n_log2 ? take_yescrypt_number(rest, 1) : std::nullopt;
    if (!r || *n_log2 > 63) return std::nullopt;
    cost.read_write = *flavor >= 2;
    cost.n_log2 = *n_log2;
    cost.r = *r;
    if (!rest.starts_with('$')) {
        std::optional<Count> have = take_yescrypt_number(rest, 1);
        if (!have) return std::nullopt;
        // crypt refuses any upgrade count and any ROM (it is given none)
        // before it allocates or mixes anything, so they cost nothing.
        const struct {
            Count bit, least;
            Count* into;
        } fields[] = {{1, 2, &cost.p}, {2, 1, &cost.t}, {4, 1, nullptr}, {8, 1, nullptr}};
        for (const auto& field : fields) {
            if ((*have & field.bit) == 0) continue;
            std::optional<Count> value = take_yescrypt_number(rest, field.least);
            if (!value) return std::nullopt;
            if (field.into != nullptr) *field.into = *value;
        }
    }
    if (!rest.starts_with('$')) return std::nullopt;
    return cost;
}

Fault yescrypt_fault(std::string_view rest) {
    std::optional<MixingCost> cost = read_yescrypt(rest, "yescrypt");
    return cost ? mixing_fault(*cost) : unreadable("yescrypt");
}

Fault gost_yescrypt_fault(std::string_view rest) {
    std::optional<MixingCost> cost = read_yescrypt(rest, "gost-yescrypt");
    return cost ? mixing_fault(*cost) : unreadable("gost-yescrypt");
}

// One character of log2 N, then r and p in five characters each.
Fault scrypt_fault(std::string_view rest) {
    const int n_log2 = rest.empty() ? -1 : base64_value(rest.front());
    if (n_log2 < 1) return unreadable("scrypt");
    rest.remove_prefix(1);
    std::optional<Count> r = take_fixed_base64(rest, 5);
    std::optional<Count> p = r ? take_fixed_base64(rest, 5) : std::nullopt;
    if (!p) return unreadable("scrypt");
    return mixing_fault({"scrypt", false, static_cast<Count>(n_log2), *r, *p, 0});
}

// ---------------------------------------------------------------------------
// The methods, by prefix
// ---------------------------------------------------------------------------

struct Method {
    std::string_view prefix;
    Fault (*fault)(std::string_view rest);  // given what follows the prefix
};

constexpr Method methods[] = {
    {"$y$", yescrypt_fault},      {"$gy$", gost_yescrypt_fault}, {"$7$", scrypt_fault},
    {"$2a$", bcrypt_fault},       {"$2b$", bcrypt_fault},        {"$2x$", bcrypt_fault},
    {"$2y$", bcrypt_fault},       {"$5$", sha256_crypt_fault},   {"$6$", sha512_crypt_fault},
    {"$sha1$", sha1_crypt_fault}, {"$md5", sun_md5_fault},       {"_", bsdi_crypt_fault},
    {"$1$", fixed_cost},  // md5crypt: always 1000 rounds
    {"$3$", fixed_cost},  // NT: one MD4
};

}  // namespace

std::optional<std::string> hash_cost_fault(std::string_view hash) {
    for (const Method& method : methods) {
        if (hash.starts_with(method.prefix)) return method.fault(hash.substr(method.prefix.size()));
    }
    // DES and bigcrypt have no prefix and a fixed cost.
    if (!hash.starts_with('$')) return std::nullopt;
    return "uses a method whose cost kestrune cannot read";
}

}  // namespace kestrune
