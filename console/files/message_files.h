// Message files: one scrambled message as one line, and the device names that
// may be typed in place of a file name. Each operation resolves the name,
// opens, moves its one line and closes before it returns.
#pragma once

#include <string>
#include <string_view>

#include "console/files/file_calls.h"
#include "console/files/message_files_record.h"

namespace kestrune {

struct Console;
struct Printers;
struct Settings;

// Drive C: is drive_C when set, else the working directory at start.
MessageFiles make_message_files(const Settings& settings, Printers& printers, Console& console,
                                const FileCalls& calls = system_file_calls());

void write_message_file(MessageFiles& files, std::string_view name, std::string_view text);
std::string read_message_file(MessageFiles& files, std::string_view name);
// Closes every open file channel, then the printers.
void close_all_files(MessageFiles& files);
// The same at an ending after an error or a break: a failure while closing
// is not raised, since the ending must complete.
void close_files_quietly(MessageFiles& files);

}  // namespace kestrune
