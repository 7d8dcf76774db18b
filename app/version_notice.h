// What --version shows for both programs, after GNU's convention: the
// program's name and version, the copyright, the licence and the absence of
// a warranty. The licence's full text is the LICENSE file of the source, and
// share/doc/kestrune/copyright in an installation.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

inline std::string version_notice(std::string_view program, std::string_view version) {
    std::string notice;
    notice.append(program).append(" ").append(version).append("\n");
    notice +=
        "Copyright (c) 2026 the kestrune authors\n"
        "License MIT: <https://spdx.org/licenses/MIT.html>\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    return notice;
}

}  // namespace kestrune
