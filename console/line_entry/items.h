// Splits an accepted line into items and converts them, as line entry asks:
// text items (quoted or up to a comma) and single-precision numbers (decimal
// with exponents and embedded blanks, &H, &O, &, type characters).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

enum class ItemKind { number_item, text_item };

struct ItemValue {
    float number = 0;  // for a number_item
    std::string text;  // for a text_item
};

enum class ItemFailure {
    none,           // the line matched
    refused,        // wrong shape: too many or too few items, stray characters
    overflow,       // a number too large: "Overflow", then "Redo from start"
    type_mismatch,  // a bad type character: "Type mismatch", then "Redo from start"
};

struct ItemResult {
    ItemFailure failure = ItemFailure::none;
    std::vector<ItemValue> values;  // one per kind, when the line matched
};

ItemResult parse_items(std::string_view line, const std::vector<ItemKind>& kinds);

}  // namespace kestrune
