// The record that every message-file operation works on: the settings and
// devices it reaches, drive C:'s directory, and the host calls it makes.
#pragma once

#include <string>

#include "console/files/file_calls.h"

namespace kestrune {

struct Console;
struct Printers;
struct Settings;

struct MessageFiles {
    const Settings* settings = nullptr;
    Printers* printers = nullptr;
    Console* console = nullptr;
    std::string current_drive_directory;    // the directory of drive C: (see settings)
    FileCalls calls = system_file_calls();  // every host call goes through these
};

}  // namespace kestrune
