#include "console/signals/save_in_progress.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace kestrune {

namespace {

// Written by the main flow only, read by a handler: the flag is cleared
// before the fields change and set once they are complete.
volatile sig_atomic_t noted = 0;
int noted_directory = -1;
// Longer than any temporary name a save makes.
char noted_name[256] = {};

}  // namespace

void note_save_in_progress(int directory, const std::string& name) {
    noted = 0;
    if (name.size() >= sizeof noted_name) return;
    std::memcpy(noted_name, name.c_str(), name.size() + 1);
    noted_directory = directory;
    noted = 1;
}

void forget_save_in_progress() {
    noted = 0;
}

void remove_save_in_progress() {
    if (noted == 0) return;
    noted = 0;
    ::unlinkat(noted_directory, noted_name, 0);
}

}  // namespace kestrune
