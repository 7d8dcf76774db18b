// Splitting an accepted line into items and converting them.
//
// Input: [kinds] then the line (at most 255 characters, as line entry gives
// it). The low two bits of kinds give 1 to 4 items; the next four bits say,
// item by item, number (1) or text (0).
//
// Rules: a line that matches gives one value per kind; every number is a
// finite single-precision value; a text item is a piece of the line; a line
// without quotes or commas, asked for as one text, comes back with its
// leading blanks and trailing spaces removed; digits alone, asked for as
// one number, give their value.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_entry/items.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

constexpr std::size_t longest_line = 255;

std::vector<ItemKind> kinds_of(std::uint8_t selector) {
    std::vector<ItemKind> kinds;
    const int count = (selector & 3) + 1;
    for (int i = 0; i < count; ++i) {
        kinds.push_back((selector >> (2 + i)) & 1 ? ItemKind::number_item : ItemKind::text_item);
    }
    return kinds;
}

std::string_view without_blanks_around(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\n')) {
        line.remove_prefix(1);
    }
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return line;
}

void check_single_item(std::string_view line, ItemKind kind, const ItemResult& result) {
    if (kind == ItemKind::text_item && line.find_first_of("\",") == std::string_view::npos) {
        expect(result.failure == ItemFailure::none, "a plain text is taken");
        expect(result.values[0].text == without_blanks_around(line),
               "a plain text loses only the blanks around it");
    }
    if (kind == ItemKind::number_item && !line.empty() && line.size() <= 7 &&
        line.find_first_not_of("0123456789") == std::string_view::npos) {
        expect(result.failure == ItemFailure::none, "digits are a number");
        expect(result.values[0].number == std::stof(std::string(line)), "digits give their value");
    }
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    fuzz::FuzzInput input(data, size);
    const std::vector<ItemKind> kinds = kinds_of(input.byte());
    const std::string_view line = input.bytes(longest_line);
    const ItemResult result = parse_items(line, kinds);
    if (result.failure == ItemFailure::none) {
        fuzz::expect(result.values.size() == kinds.size(), "one value per kind");
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i] == ItemKind::number_item) {
                const float number = result.values[i].number;
                fuzz::expect(std::isfinite(number), "a number is finite");
            } else {
                fuzz::expect(line.find(result.values[i].text) != std::string_view::npos,
                             "a text item is a piece of the line");
            }
        }
    }
    if (kinds.size() == 1) check_single_item(line, kinds[0], result);
    return 0;
}
