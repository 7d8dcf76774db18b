/*
 * Hands out table values in order; once position reaches the end, each draw raises until
 * rewind_keys.
 */
#include "cipher/key_cursor.h"

#include "console/errors/run_error.h"

namespace kestrune {

int next_key(KeyCursor& cursor) {
    if (cursor.position >= code_table_size) raise_error(err_out_of_data);
    return (*cursor.table)[cursor.position++];
}

void rewind_keys(KeyCursor& cursor) {
    cursor.position = 0;
}

}  // namespace kestrune
