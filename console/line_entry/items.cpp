// Splitting an accepted line into items and converting the numbers.
//
// Items are read from the start of the line, one per kind asked for. A text
// item is either quoted or runs up to a comma. A number item is either based
// (&H, &O or & with a digit) or decimal, and may carry one type character.
// After each item only blanks may come before the comma or the end.
#include "console/line_entry/items.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace kestrune {

namespace {

// Blanks between items: line editing never puts tabs or line feeds into a
// line, but they count as blanks wherever they come from.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
// Inside a decimal number carriage returns are skipped as well.
bool is_number_blank(char c) {
    return is_blank(c) || c == '\r';
}
bool is_decimal_digit(char c) {
    return c >= '0' && c <= '9';
}

struct Scanner {
    std::string_view line;
    std::size_t pos = 0;

    bool at_end() const { return pos >= line.size(); }
    char peek() const { return at_end() ? '\0' : line[pos]; }
    char peek_at(std::size_t index) const { return index < line.size() ? line[index] : '\0'; }
    void skip_blanks() {
        while (!at_end() && is_blank(line[pos])) ++pos;
    }
    // The index of the next character that is not a blank inside a number.
    std::size_t next_in_number(std::size_t from) const {
        while (from < line.size() && is_number_blank(line[from])) ++from;
        return from;
    }
};

struct Conversion {
    ItemFailure failure = ItemFailure::none;
    float value = 0;
};

// ---------------------------------------------------------------- text items

std::string take_text(Scanner& scanner) {
    scanner.skip_blanks();
    const std::string_view line = scanner.line;
    if (scanner.peek() == '"') {
        // Everything up to the closing quote, or to the end when there is none.
        const std::size_t start = scanner.pos + 1;
        const std::size_t close = line.find('"', start);
        if (close == std::string_view::npos) {
            scanner.pos = line.size();
            return std::string(line.substr(start));
        }
        scanner.pos = close + 1;
        return std::string(line.substr(start, close - start));
    }
    const std::size_t start = scanner.pos;
    std::size_t stop = line.find(',', start);
    if (stop == std::string_view::npos) stop = line.size();
    scanner.pos = stop;
    std::size_t last = stop;
    while (last > start && line[last - 1] == ' ') --last;
    return std::string(line.substr(start, last - start));
}

// ------------------------------------------------------------ type characters

// What a number looks like, for the rules of the type characters.
struct NumberShape {
    bool digits_only = true;  // no point and no exponent
    double value = 0;         // the exact value as far as a double holds it
};

// Reads a type character directly after the number, if there is one, and
// says whether the number may carry it.
bool take_type_character(Scanner& scanner, const NumberShape& shape) {
    switch (scanner.peek()) {
        case '!':
        case '#':
            ++scanner.pos;
            return true;
        case '%':
            ++scanner.pos;
            return shape.digits_only && shape.value >= -32768.0 && shape.value <= 32767.0;
        case '&':
            ++scanner.pos;
            return shape.digits_only && shape.value >= -2147483648.0 && shape.value <= 2147483647.0;
        default:
            return true;
    }
}

// Values from here on round to infinity in single precision: the largest
// single value plus half of its last unit (the tie goes up, away from the
// odd last digit of the largest value).
const double single_overflow_limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);

Conversion to_single(double value) {
    if (!(std::fabs(value) < single_overflow_limit)) return {ItemFailure::overflow, 0};
    return {ItemFailure::none, static_cast<float>(value)};
}

// ------------------------------------------------------------ based numbers

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

// The base of a number that starts at the scanner, with the scanner moved
// past its prefix; nothing when the number is decimal.
std::optional<int> take_base_prefix(Scanner& scanner) {
    if (scanner.peek() != '&') return std::nullopt;
    const char next = scanner.peek_at(scanner.pos + 1);
    if (next == 'H' || next == 'h') {
        scanner.pos += 2;
        return 16;
    }
    if (next == 'O' || next == 'o') {
        scanner.pos += 2;
        return 8;
    }
    if (is_decimal_digit(next)) {
        scanner.pos += 1;
        return 8;
    }
    return std::nullopt;
}

// Digits of the base up to the first other character (a blank ends the
// number). A value that fits in 16 bits is a signed 16-bit number, a longer
// one a signed 32-bit number; more than 32 bits overflows.
Conversion take_based(Scanner& scanner, int base) {
    std::uint64_t value = 0;
    bool too_long = false;
    while (!scanner.at_end() && digit_value(scanner.peek()) < base) {
        value = value * static_cast<std::uint64_t>(base) +
                static_cast<std::uint64_t>(digit_value(scanner.peek()));
        if (value > 0xFFFFFFFFu) {
            too_long = true;
            value = 0xFFFFFFFFu + std::uint64_t{1};  // held above the limit
        }
        ++scanner.pos;
    }
    std::int64_t signed_value = 0;
    if (value <= 0xFFFFu) {
        signed_value = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    } else if (!too_long) {
        signed_value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    } else {
        signed_value = static_cast<std::int64_t>(value);
    }
    if (!take_type_character(scanner, {true, static_cast<double>(signed_value)})) {
        return {ItemFailure::type_mismatch, 0};
    }
    if (too_long) return {ItemFailure::overflow, 0};
    return to_single(static_cast<double>(signed_value));
}

// ---------------------------------------------------------- decimal numbers

struct DecimalText {
    bool negative = false;
    std::string digits;  // every mantissa digit, the point left out
    std::size_t integer_digits = 0;
    bool point = false;
    bool exponent = false;
    bool exponent_negative = false;
    std::string exponent_digits;
};

// Reads sign, mantissa and exponent. Blanks inside are skipped; the number
// ends before the first character that cannot continue it, so a type
// character must follow the last digit directly.
DecimalText scan_decimal(Scanner& scanner) {
    DecimalText number;
    std::size_t next = scanner.pos;
    if (scanner.peek() == '+' || scanner.peek() == '-') {
        number.negative = scanner.peek() == '-';
        scanner.pos += 1;
    }
    for (;;) {
        next = scanner.next_in_number(scanner.pos);
        const char c = scanner.peek_at(next);
        if (is_decimal_digit(c)) {
            number.digits += c;
            if (!number.point) ++number.integer_digits;
        } else if (c == '.' && !number.point) {
            number.point = true;
        } else {
            break;
        }
        scanner.pos = next + 1;
    }
    // An exponent letter belongs to the number only after some digit or the
    // point, so a word such as "END" is not read as a number.
    const char letter = scanner.peek_at(next);
    const bool has_mantissa = !number.digits.empty() || number.point;
    if (!has_mantissa || !(letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd')) {
        return number;
    }
    number.exponent = true;
    scanner.pos = next + 1;
    next = scanner.next_in_number(scanner.pos);
    if (scanner.peek_at(next) == '+' || scanner.peek_at(next) == '-') {
        number.exponent_negative = scanner.peek_at(next) == '-';
        scanner.pos = next + 1;
    }
    for (;;) {
        next = scanner.next_in_number(scanner.pos);
        const char c = scanner.peek_at(next);
        if (!is_decimal_digit(c)) break;
        number.exponent_digits += c;
        scanner.pos = next + 1;
    }
    return number;
}

// The value as the nearest double, or nothing when it lies beyond the range
// of single precision anyway (an exponent far too large). Values far below
// the smallest single value come out as a zero of the right sign.
std::optional<double> decimal_value(const DecimalText& number) {
    const double zero = number.negative ? -0.0 : 0.0;
    const std::size_t first = number.digits.find_first_not_of('0');
    if (first == std::string::npos) return zero;
    const std::string significant = number.digits.substr(first);

    // The exponent is held well away from the limits of long long; anything
    // past this bound is out of range for any mantissa of a 255-character line.
    constexpr long long exponent_bound = 100000;
    long long exponent = 0;
    for (char c : number.exponent_digits) {
        exponent = std::min(exponent * 10 + (c - '0'), exponent_bound);
    }
    if (number.exponent_negative) exponent = -exponent;

    const long long fraction_digits =
        static_cast<long long>(number.digits.size() - number.integer_digits);
    const long long scale = exponent - fraction_digits;
    // The power of ten of the leading significant digit.
    const long long magnitude = static_cast<long long>(significant.size()) - 1 + scale;
    if (magnitude > 40) return std::nullopt;
    if (magnitude < -60) return zero;

    // glibc converts to the nearest double, correctly rounded however many
    // digits there are. The text holds digits, "e" and a sign only, never a
    // decimal point, so the one character a locale could change does not
    // occur in it; the bounds above keep it well inside the range of double.
    const std::string text = significant + "e" + std::to_string(scale);
    const double value = std::strtod(text.c_str(), nullptr);
    return number.negative ? -value : value;
}

Conversion take_decimal(Scanner& scanner) {
    const DecimalText number = scan_decimal(scanner);
    const std::optional<double> value = decimal_value(number);
    const NumberShape shape{!number.point && !number.exponent,
                            value.value_or(number.negative ? -HUGE_VAL : HUGE_VAL)};
    if (!take_type_character(scanner, shape)) return {ItemFailure::type_mismatch, 0};
    if (!value) return {ItemFailure::overflow, 0};
    return to_single(*value);
}

Conversion take_number(Scanner& scanner) {
    scanner.skip_blanks();
    if (const std::optional<int> base = take_base_prefix(scanner)) {
        return take_based(scanner, *base);
    }
    return take_decimal(scanner);
}

}  // namespace

ItemResult parse_items(std::string_view line, const std::vector<ItemKind>& kinds) {
    Scanner scanner{line};
    ItemResult result;
    std::vector<ItemValue> values;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        ItemValue item;
        if (kinds[i] == ItemKind::text_item) {
            item.text = take_text(scanner);
        } else {
            const Conversion conversion = take_number(scanner);
            if (conversion.failure != ItemFailure::none) {
                result.failure = conversion.failure;
                return result;
            }
            item.number = conversion.value;
        }
        values.push_back(std::move(item));

        scanner.skip_blanks();
        const bool last = i + 1 == kinds.size();
        if (scanner.at_end() && !last) {  // too few items
            result.failure = ItemFailure::refused;
            return result;
        }
        if (scanner.at_end()) break;
        if (scanner.peek() != ',' || last) {  // stray characters or too many items
            result.failure = ItemFailure::refused;
            return result;
        }
        ++scanner.pos;
    }
    if (kinds.empty()) {
        scanner.skip_blanks();
        if (!scanner.at_end()) {
            result.failure = ItemFailure::refused;
            return result;
        }
    }
    result.values = std::move(values);
    return result;
}

}  // namespace kestrune
