// The device words typed in place of a file name, in the two directions:
// what each device does for write_message_file and for read_message_file.
#pragma once

#include <string>
#include <string_view>

#include "console/files/file_names.h"

namespace kestrune {

struct MessageFiles;

// Sends the text and a line end to the device of the target, or raises the
// error of a device that does not take output.
void write_device(MessageFiles& files, const FileTarget& target, std::string_view text);
// The first line from the device of the target, or raises the error of a
// device that gives no input.
std::string read_device(MessageFiles& files, const FileTarget& target);

}  // namespace kestrune
