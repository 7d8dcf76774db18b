#include "cipher/key_cursor.h"

#include <gtest/gtest.h>

#include "console/errors/run_error.h"

namespace kestrune {
namespace {

// Values 1 2 3 4 1 2 ..., so that a cursor one place off hands out a
// different value everywhere.
CodeTable cycling_table() {
    CodeTable table{};
    for (int i = 0; i < code_table_size; ++i) table[i] = static_cast<std::uint8_t>(1 + i % 4);
    return table;
}

int error_number_of_next_key(KeyCursor& cursor) {
    try {
        next_key(cursor);
    } catch (const RunError& error) {
        return error.number;
    }
    return 0;
}

TEST(KeyCursor, StartsAtTheFirstValueOfTheEditionTable) {
    KeyCursor cursor;
    EXPECT_EQ(cursor.table, &edition_code_table());
    EXPECT_EQ(cursor.position, 0);
}

TEST(KeyCursor, HandsOutEveryValueInOrderThenRunsOutWithoutMoving) {
    const CodeTable table = cycling_table();
    KeyCursor cursor{&table};
    for (int i = 0; i < code_table_size; ++i) {
        ASSERT_EQ(next_key(cursor), table[i]) << "value " << i + 1;
        ASSERT_EQ(cursor.position, i + 1);
    }
    // The 297th call, and any after it: no wrap back to the first record.
    EXPECT_EQ(error_number_of_next_key(cursor), err_out_of_data);
    EXPECT_EQ(cursor.position, code_table_size);
    EXPECT_EQ(error_number_of_next_key(cursor), err_out_of_data);
    EXPECT_EQ(cursor.position, code_table_size);
}

// The edition's own values at the ends of the records, as the table file
// holds them: the 1st, the 37th (end of record 1), the 38th (start of record
// 2) and the 296th (end of record 8).
TEST(KeyCursor, EditionValuesAtTheRecordBoundaries) {
    struct Case {
        int call;  // counted from 1
        int value;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 3}, Case{37, 4}, Case{38, 1}, Case{74, 4},
                          Case{75, 3}, Case{295, 1}, Case{296, 3}}) {
        KeyCursor cursor;
        cursor.position = c.call - 1;
        EXPECT_EQ(next_key(cursor), c.value) << "call " << c.call;
    }
    KeyCursor cursor;
    cursor.position = code_table_size;
    EXPECT_EQ(error_number_of_next_key(cursor), err_out_of_data);
}

TEST(KeyCursor, RewindReturnsToTheFirstValue) {
    const CodeTable table = cycling_table();
    KeyCursor cursor{&table};
    rewind_keys(cursor);  // already there: nothing changes
    EXPECT_EQ(cursor.table, &table);
    EXPECT_EQ(cursor.position, 0);
    EXPECT_EQ(next_key(cursor), 1);
    EXPECT_EQ(next_key(cursor), 2);

    rewind_keys(cursor);
    EXPECT_EQ(next_key(cursor), 1);

    cursor.position = code_table_size;
    rewind_keys(cursor);
    EXPECT_EQ(cursor.position, 0);
    EXPECT_EQ(next_key(cursor), 1);
}

}  // namespace
}  // namespace kestrune
