// kestrune: scrambles short messages so that only a holder of the same
// edition can read them, and unscrambles them again.
#include <sysexits.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "console/settings/settings.h"
#include "console/terminal/terminal.h"
#include "dialogue/run_dialogue.h"

namespace {

std::string executable_path(const char* argv0) {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return std::string(path, static_cast<std::size_t>(n));
    return argv0 != nullptr ? argv0 : "";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrune;
    const std::string settings_file = settings_path(executable_path(argv[0]), KESTRUNE_SYSCONFDIR);
    if (std::optional<int> status = answer_command_line(argc, argv, settings_file)) {
        std::fflush(stdout);
        return std::ferror(stdout) ? 74 : *status;  // EX_IOERR: the answer was lost
    }
    // The settings are read before the screen is touched, so that a bad
    // file is reported on a terminal left as it was.
    Settings settings;
    try {
        settings = load_settings(settings_file);
    } catch (const SettingsError& error) {
        std::fprintf(stderr, "kestrune: %s\n", describe(error).c_str());
        return settings_error_status;
    }
    // A terminal that cannot address its cursor would show the screen as
    // garbage: it is refused before anything is sent to it.
    if (std::optional<std::string> refusal = terminal_refusal()) {
        std::fprintf(stderr, "kestrune: %s\n", refusal->c_str());
        return EX_UNAVAILABLE;
    }
    std::unique_ptr<ConsoleBackend> terminal = open_terminal();
    auto program = std::make_unique<Program>();
    connect_program(*program, *terminal, std::move(settings));
    run_program(*program);
}
