// Bytes spelled out for failure messages and reports, so that a sequence of
// control bytes can be read: ESC as \e, BS \b, CR \r, LF \n, TAB \t, BEL \a,
// a backslash as \\, every other byte below 32, DEL and every byte from 128
// on as \xNN; printable ASCII as it is.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::testing {

std::string escaped(std::string_view bytes);

}  // namespace kestrune::testing
