// The one cursor that hands out the code table's values, shared by both
// transforms. Every message starts from the first value.
#pragma once

#include "cipher/code_table.h"

namespace kestrune {

struct KeyCursor {
    const CodeTable* table = &edition_code_table();
    int position = 0;  // 0 to 296; 296: every value handed out
};

// The value at the cursor, which then moves on; "Out of DATA" at 296.
int next_key(KeyCursor& cursor);
void rewind_keys(KeyCursor& cursor);

}  // namespace kestrune
