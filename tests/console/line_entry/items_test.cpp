/*
 * Checks how parse_items turns one entered line and a list of item kinds into values, or into one
 * failure for the whole line. The tests are tables of ItemCase rows passed to check, which parses
 * the line, compares the failure and then, for a line that matches, the values item by item. Rows
 * do not depend on one another, and the tests share only constants, so rows can be added or
 * reordered freely. The grammar is covered first for one number, then for one text, and last for
 * several items, where commas and the order of failures come in.
 */
#include "console/line_entry/items.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// A kind list fixes both how many items the line must hold and how each is read: 3.5 is a number
// under one_number and the three characters "3.5" under one_text.
const std::vector<ItemKind> one_number{ItemKind::number_item};
const std::vector<ItemKind> one_text{ItemKind::text_item};
const std::vector<ItemKind> two_numbers{ItemKind::number_item, ItemKind::number_item};
const std::vector<ItemKind> number_then_text{ItemKind::number_item, ItemKind::text_item};
const std::vector<ItemKind> two_texts{ItemKind::text_item, ItemKind::text_item};

// Leaves the text empty; check compares only the member that the item's kind selects, so the other
// one is a filler.
ItemValue number(float value) {
    return ItemValue{value, ""};
}
ItemValue text(std::string value) {
    return ItemValue{0, std::move(value)};
}

// The tables fill this by position, so a change in the order of the members must be carried
// through all the rows.
struct ItemCase {
    std::string line;
    std::vector<ItemKind> kinds;
    ItemFailure failure;
    std::vector<ItemValue> values;  // expected when the line matches
};

// Gives failed expectations a readable word instead of an enum value. A new enumerator needs its
// own case: without one it falls through to "?", and two different unnamed failures would then
// compare as equal.
std::string failure_name(ItemFailure failure) {
    switch (failure) {
        case ItemFailure::none:
            return "none";
        case ItemFailure::refused:
            return "refused";
        case ItemFailure::overflow:
            return "overflow";
        case ItemFailure::type_mismatch:
            return "type_mismatch";
    }
    return "?";
}

// A row that expects a match must list one value per kind, because c.values is indexed by the
// position in c.kinds and its size is not checked.
void check(const std::vector<ItemCase>& cases) {
    for (const ItemCase& c : cases) {
        // The brackets make blanks at the ends of the line visible in a failure message.
        SCOPED_TRACE("line [" + c.line + "]");
        const ItemResult result = parse_items(c.line, c.kinds);
        EXPECT_EQ(failure_name(result.failure), failure_name(c.failure));
        if (c.failure != ItemFailure::none) {
            // A failure returns no values at all, not even those of items already read: "1,3.5%"
            // reads 1 before it fails on the second item, yet the result must be empty.
            EXPECT_TRUE(result.values.empty());
            continue;
        }
        // Must stop here on a wrong count, since the loop below indexes result.values. ASSERT_EQ
        // returns from check, so the later rows of that table are not run.
        ASSERT_EQ(result.values.size(), c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            if (c.kinds[i] == ItemKind::number_item) {
                // Compared exactly, with no tolerance, because the rounding to the nearest single
                // is itself under test. Zero and minus zero compare equal, so rows such as "-" and
                // "-1E-50" do not settle the sign of the zero.
                EXPECT_EQ(result.values[i].number, c.values[i].number) << "item " << i;
            } else {
                EXPECT_EQ(result.values[i].text, c.values[i].text) << "item " << i;
            }
        }
    }
}

// Short names that keep the table rows narrow.
constexpr ItemFailure ok = ItemFailure::none;
constexpr ItemFailure refused = ItemFailure::refused;
constexpr ItemFailure overflow = ItemFailure::overflow;
constexpr ItemFailure mismatch = ItemFailure::type_mismatch;

// Different spellings of 3 must give the same value, with D working as an exponent letter like E.
// A comma separates items even between digits, so "1,000" is two items and is refused where one
// number is wanted. An empty or blank line is the number 0, not a refusal.
TEST(ParseItems, EntriesForOneNumber) {
    check({
        {"3", one_number, ok, {number(3)}},   {"  3  ", one_number, ok, {number(3)}},
        {"+3", one_number, ok, {number(3)}},  {"3.0", one_number, ok, {number(3)}},
        {"3E0", one_number, ok, {number(3)}}, {"3D0", one_number, ok, {number(3)}},
        {"3!", one_number, ok, {number(3)}},  {"3#", one_number, ok, {number(3)}},
        {"&H3", one_number, ok, {number(3)}}, {"&O3", one_number, ok, {number(3)}},
        {"&3", one_number, ok, {number(3)}},  {"3%", one_number, ok, {number(3)}},
        {"3.0%", one_number, mismatch, {}},   {"1E39", one_number, overflow, {}},
        {"", one_number, ok, {number(0)}},    {"    ", one_number, ok, {number(0)}},
        {"3abc", one_number, refused, {}},    {"abc", one_number, refused, {}},
        {"3,4", one_number, refused, {}},     {"1,000", one_number, refused, {}},
    });
}

// Digits are rounded twice, to the nearest double and then to the nearest single, ties going to
// even. 1.00000005960464477539062500001 lies 1E-29 above 1 + 2^-24; doubles there are 2^-52 apart,
// so the excess is lost, the tie remains and the result is 1. Likewise 16777217 lies midway
// between the singles 16777216 and 16777218 and gives the even one, 16777216.
TEST(ParseItems, DecimalNumbers) {
    check({
        {"-3", one_number, ok, {number(-3)}},
        {"-2.5e1", one_number, ok, {number(-25)}},
        {".5", one_number, ok, {number(0.5F)}},
        {"5.", one_number, ok, {number(5)}},
        {"1.5E2", one_number, ok, {number(150)}},
        {"1.5e-2", one_number, ok, {number(0.015F)}},
        {"1.5E+2", one_number, ok, {number(150)}},
        {"12d1", one_number, ok, {number(120)}},
        {"0.1", one_number, ok, {number(0.1F)}},
        {"000042", one_number, ok, {number(42)}},
        {"2.9999999", one_number, ok, {number(3)}},
        // Nearest single value, not a truncation.
        {"16777217", one_number, ok, {number(16777216)}},
        {"16777219", one_number, ok, {number(16777220)}},
        // Exactly halfway between 1 and the next single value once read as a
        // double; the tie then goes to the even value 1. Read directly as a
        // single it would round up instead.
        {"1.00000005960464477539062500001", one_number, ok, {number(1)}},
        // The doubles just above and just below that halfway value, written
        // out exactly: only a conversion that finds the nearest double, to
        // its last bit, rounds them apart.
        {"1.0000000596046449974352299250313080847263336181640625",
         one_number,
         ok,
         {number(1.00000011920928955078125F)}},
        {"1.0000000596046445533460200749686919152736663818359375", one_number, ok, {number(1)}},
        // The same one double above and one below other halfway values, where
        // the digits read as a whole number and scaled by a power of ten come
        // out a bit off and round the wrong way.
        {"14580.723144531251818989403545856475830078125",
         one_number,
         ok,
         {number(14580.7236328125F)}},
        {"205.062705993652315328290569595992565155029296875",
         one_number,
         ok,
         {number(205.0626983642578125F)}},
        // Blanks inside a decimal number are skipped.
        {"1 000", one_number, ok, {number(1000)}},
        {"3 4", one_number, ok, {number(34)}},
        {"- 3", one_number, ok, {number(-3)}},
        {"1 . 5", one_number, ok, {number(1.5F)}},
        {"1E 2", one_number, ok, {number(100)}},
        {"1 E2", one_number, ok, {number(100)}},
        {"1\t2", one_number, ok, {number(12)}},
        {"1\r2", one_number, ok, {number(12)}},
        {"\t 7", one_number, ok, {number(7)}},
        // Fragments that do not read as a number give 0.
        {"-", one_number, ok, {number(0)}},
        {"+", one_number, ok, {number(0)}},
        {".", one_number, ok, {number(0)}},
        {"+.", one_number, ok, {number(0)}},
        {"-.", one_number, ok, {number(0)}},
        // An exponent without digits counts as none.
        {"1e", one_number, ok, {number(1)}},
        {"1e+", one_number, ok, {number(1)}},
        {"1E-", one_number, ok, {number(1)}},
        {".E5", one_number, ok, {number(0)}},
        // Shapes that leave characters over.
        {"1.2.3", one_number, refused, {}},
        {"1E5E3", one_number, refused, {}},
        {"1E2.5", one_number, refused, {}},
        {"E5", one_number, refused, {}},
        {"END", one_number, refused, {}},
        {"3!!", one_number, refused, {}},
        {"1#2", one_number, refused, {}},
        {"+-3", one_number, refused, {}},
        {"3 x", one_number, refused, {}},
        {"\"3\"", one_number, refused, {}},
    });
}

// Range is judged on the value after rounding to a single, so neither a large exponent nor a long
// row of digits decides it alone. The twenty-digit exponents do not fit a 64-bit integer and must
// still give overflow or 0 according to their sign.
TEST(ParseItems, RangeOfSinglePrecision) {
    // This is 2^128 - 2^104. The midpoint to 2^128 is 2^128 - 2^103, the 340282356779... row
    // below: the tie goes to even, which is 2^128 and out of range.
    const float largest = std::numeric_limits<float>::max();
    check({
        {"3.4E38", one_number, ok, {number(3.4E38F)}},
        {"-3.4E38", one_number, ok, {number(-3.4E38F)}},
        {"340282346638528859811704183484516925440", one_number, ok, {number(largest)}},
        // Above the largest value but still rounding down to it.
        {"340282356000000000000000000000000000000", one_number, ok, {number(largest)}},
        // Half a unit above the largest value rounds up, out of range.
        {"340282356779733661637539395458142568448", one_number, overflow, {}},
        {"3.5E38", one_number, overflow, {}},
        {"-3.5E38", one_number, overflow, {}},
        {"1D39", one_number, overflow, {}},
        {"1E39!", one_number, overflow, {}},
        {"1E39#", one_number, overflow, {}},
        {"1E309", one_number, overflow, {}},
        {"1E99999999999999999999", one_number, overflow, {}},
        // The range counts digits before the point as well as the exponent.
        {"0.001E41", one_number, ok, {number(1E38F)}},
        {"0.001E42", one_number, overflow, {}},
        {"1" + std::string(41, '0') + "E-3", one_number, ok, {number(1E38F)}},
        {"1" + std::string(41, '0') + "E-2", one_number, overflow, {}},
        {"0." + std::string(60, '0') + "1E99", one_number, ok, {number(1E38F)}},
        // Too small values round, without an error.
        {"1E-50", one_number, ok, {number(0)}},
        {"-1E-50", one_number, ok, {number(0)}},
        {"1E-400", one_number, ok, {number(0)}},
        {"1E-99999999999999999999", one_number, ok, {number(0)}},
        {"1.4E-45", one_number, ok, {number(std::numeric_limits<float>::denorm_min())}},
        {"1.2E-38", one_number, ok, {number(1.2E-38F)}},
    });
}

// The value, not the count of digits, picks the width: up to &HFFFF it is read as signed 16-bit,
// above that as signed 32-bit. So &H8000 is 32768 - 65536 = -32768, &H0000FFFF is still -1, and
// &H10000 is plain 65536. More than 32 bits overflows. E is a hex digit here, not an exponent:
// &H1E5 is 256 + 224 + 5 = 485.
TEST(ParseItems, BasedNumbers) {
    check({
        {"&HFFFF", one_number, ok, {number(-1)}},
        {"&hffff", one_number, ok, {number(-1)}},
        {"&H0000FFFF", one_number, ok, {number(-1)}},
        {"&H7FFF", one_number, ok, {number(32767)}},
        {"&H8000", one_number, ok, {number(-32768)}},
        {"&H10000", one_number, ok, {number(65536)}},
        {"&H7FFFFFFF", one_number, ok, {number(2147483647.0F)}},
        {"&H80000000", one_number, ok, {number(-2147483648.0F)}},
        {"&HFFFFFFFF", one_number, ok, {number(-1)}},
        {"&H100000000", one_number, overflow, {}},
        {"&H1E5", one_number, ok, {number(485)}},
        {"&HaBc", one_number, ok, {number(2748)}},
        {"&O17", one_number, ok, {number(15)}},
        {"&o17", one_number, ok, {number(15)}},
        {"&17", one_number, ok, {number(15)}},
        {"&O177777", one_number, ok, {number(-1)}},
        {"&O200000", one_number, ok, {number(65536)}},
        {"  &H10  ", one_number, ok, {number(16)}},
        // A prefix without digits gives 0.
        {"&H", one_number, ok, {number(0)}},
        {"&O", one_number, ok, {number(0)}},
        // A lone ampersand is an empty decimal number with a type character.
        {"&", one_number, ok, {number(0)}},
        // Blanks end a based number; other characters are left over.
        {"&H 3", one_number, refused, {}},
        {"&H1 2", one_number, refused, {}},
        {"&HG", one_number, refused, {}},
        {"&O8", one_number, refused, {}},
        {"&8", one_number, refused, {}},
        {"&178", one_number, refused, {}},
        {"&H1.5", one_number, refused, {}},
        {"&H-1", one_number, refused, {}},
        {"-&H1", one_number, refused, {}},
        {"& H3", one_number, refused, {}},
    });
}

// % demands a whole number from -32768 to 32767 and & one in the signed 32-bit range. A point or
// an exponent is a mismatch even when the value is whole, as in "3.%". That holds ahead of the
// range of a single: "1E39%" is a mismatch, while "1E39!" overflows. Based numbers take their sign
// first, so &HFFFF% passes as -1 and &H10000% fails as 65536.
TEST(ParseItems, TypeCharacters) {
    check({
        {"32767%", one_number, ok, {number(32767)}},
        {"-32768%", one_number, ok, {number(-32768)}},
        {"+12%", one_number, ok, {number(12)}},
        {"32768%", one_number, mismatch, {}},
        {"-32769%", one_number, mismatch, {}},
        {"3E0%", one_number, mismatch, {}},
        {"3.%", one_number, mismatch, {}},
        {"1E39%", one_number, mismatch, {}},
        {"2147483647&", one_number, ok, {number(2147483647.0F)}},
        {"-2147483648&", one_number, ok, {number(-2147483648.0F)}},
        {"2147483648&", one_number, mismatch, {}},
        {"1.5&", one_number, mismatch, {}},
        {"1.5!", one_number, ok, {number(1.5F)}},
        {"1.5#", one_number, ok, {number(1.5F)}},
        {"&HFF%", one_number, ok, {number(255)}},
        {"&HFFFF%", one_number, ok, {number(-1)}},
        {"&H10000%", one_number, mismatch, {}},
        {"&H10000&", one_number, ok, {number(65536)}},
        {"&H1!", one_number, ok, {number(1)}},
        {"%", one_number, ok, {number(0)}},
        {"!", one_number, ok, {number(0)}},
        // The type character must follow the number directly.
        {"3 %", one_number, refused, {}},
        {"3%  ", one_number, ok, {number(3)}},
    });
}

// Blanks around an item are dropped, but those inside it or inside quotes are kept. A quote
// matters only as the first character of the item: there it shields commas and may be left
// unclosed, and only blanks may follow the closing one. In A"B" the quotes are ordinary text.
TEST(ParseItems, TextItems) {
    check({
        {"HELLO", one_text, ok, {text("HELLO")}},
        {"  HELLO  ", one_text, ok, {text("HELLO")}},
        {"\"  HELLO  \"", one_text, ok, {text("  HELLO  ")}},
        {"\"HELLO", one_text, ok, {text("HELLO")}},
        {"\"HE\"LLO", one_text, refused, {}},
        {"\"A, B\"", one_text, ok, {text("A, B")}},
        {"A, B", one_text, refused, {}},
        {"  \"A\"  ", one_text, ok, {text("A")}},
        {"\"\"", one_text, ok, {text("")}},
        {"\"", one_text, ok, {text("")}},
        {"A\"B\"", one_text, ok, {text("A\"B\"")}},
        {"Mixed Case text", one_text, ok, {text("Mixed Case text")}},
        {"A  B", one_text, ok, {text("A  B")}},
        {"", one_text, ok, {text("")}},
        {"   ", one_text, ok, {text("")}},
        {",", one_text, refused, {}},
        {"\t\nX", one_text, ok, {text("X")}},
        {"3.5", one_text, ok, {text("3.5")}},
        {"\x01\xB0\xFF", one_text, ok, {text("\x01\xB0\xFF")}},
    });
}

// The number of commas must fit the kinds: "1," supplies an empty second item, read as 0, while
// "1" lacks one and is refused. Items are judged from left to right and the first failure wins, so
// "x,1E39" is refused before its overflow is reached. With no kinds, only the empty line is shown
// to match.
TEST(ParseItems, SeveralItems) {
    check({
        {"1,2", two_numbers, ok, {number(1), number(2)}},
        {" 1 , 2 ", two_numbers, ok, {number(1), number(2)}},
        {",", two_numbers, ok, {number(0), number(0)}},
        {"1,", two_numbers, ok, {number(1), number(0)}},
        {"1", two_numbers, refused, {}},
        {"1,2,3", two_numbers, refused, {}},
        {"1 2,3", two_numbers, ok, {number(12), number(3)}},
        {"3, abc ", number_then_text, ok, {number(3), text("abc")}},
        {"3,\"a,b\"", number_then_text, ok, {number(3), text("a,b")}},
        {"\"a,b\", c", two_texts, ok, {text("a,b"), text("c")}},
        {"\"a\" x, c", two_texts, refused, {}},
        {"a,b,c", two_texts, refused, {}},
        // A failed conversion is reported where it stands, even if the line
        // would have been refused further on.
        {"1E39,x,y", two_numbers, overflow, {}},
        {"1,3.5%", two_numbers, mismatch, {}},
        {"x,1E39", two_numbers, refused, {}},
        {"", std::vector<ItemKind>{}, ok, {}},
        {"x", std::vector<ItemKind>{}, refused, {}},
    });
}

}  // namespace
}  // namespace kestrune
