// Writing a whole buffer to a file descriptor. A write may be cut short by a
// signal or take only part of the bytes (a terminal or a pipe that is nearly
// full); this keeps writing until everything is out or the descriptor fails.
#pragma once

#include <string_view>

namespace kestrune {

// Writes every byte, retrying after EINTR and after short writes. False when
// a write fails (or takes nothing); the bytes before it have gone out.
bool write_all(int fd, std::string_view bytes);

}  // namespace kestrune
