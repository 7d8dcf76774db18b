// kestrune: scrambles short messages so that only a holder of the same
// edition can read them, and unscrambles them again.
#include <sysexits.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/detail/command_line.h"
#include "console/settings/settings.h"
#include "console/signals/signal_pipe.h"
#include "console/terminal/standard_descriptors.h"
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
    // Standard input, output and error that the caller closed are opened on
    // /dev/null before the run opens anything, so that no descriptor of its
    // own (the self-pipe, the terminal) takes their numbers and is read as
    // keys or written as output. An answer to the command line opens
    // nothing, and one that cannot be written keeps its status 74.
    if (int opened = open_closed_standard_descriptors(); opened != 0) {
        std::fprintf(stderr,
                     "kestrune: cannot start: no /dev/null for a closed standard stream: %s\n",
                     std::strerror(-opened));
        return EX_OSERR;
    }
    // The self-pipe of the signals comes next, before anything else can
    // take the descriptors it needs: without it the terminations and SIGINT
    // would kill the program with the terminal left raw, so it does not
    // start, and says why while the terminal is as it was.
    if (int made = install_noted_signal_handlers(); made != 0) {
        std::fprintf(stderr, "kestrune: cannot start: no pipe for its signals: %s\n",
                     std::strerror(-made));
        return EX_OSERR;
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
