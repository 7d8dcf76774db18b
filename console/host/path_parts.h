// The parts of a path as the walks along it take them: both the settings
// check and the walk beneath a drive's root resolve a path one part at a
// time, and put a link's text before the parts still to be walked.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace kestrune {

// Puts the parts of `path` before those still to be walked, in their order;
// empty parts (from "//" or a leading or trailing "/") and "." are left out.
inline void put_path_parts_first(std::deque<std::string>& pending, const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

}  // namespace kestrune
