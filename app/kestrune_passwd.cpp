// kestrune-passwd: makes the access_word_hash line of kestrune.conf, and
// writes it into a settings file when asked to.
//
//   kestrune-passwd                 asks for the word twice on the terminal
//   kestrune-passwd --batch         reads it from one line of standard input
//   ... --update FILE               writes the line into FILE instead of printing it
//
// The word must be seven letters A to Z (either case); the line holds the
// hash of the word in capitals.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings_update.h"
#include "app/version_notice.h"
#include "app/word_prompt.h"
#include "console/settings/descriptor.h"
#include "console/settings/settings.h"

namespace kestrune {
namespace {

constexpr const char* program = "kestrune-passwd";

// Exit statuses.
constexpr int status_done = 0;
constexpr int status_refused = 1;    // the word was refused, or not typed
constexpr int status_usage = 64;     // a wrong command line (EX_USAGE)
constexpr int status_file = 74;      // the settings file cannot be read or written (EX_IOERR)
constexpr int status_bad_file = 78;  // the settings file is wrong (EX_CONFIG)

constexpr std::string_view usage_lines =
    "usage: kestrune-passwd [--batch] [--update FILE]\n"
    "       kestrune-passwd --help | --version\n";

constexpr std::string_view help_text =
    "Makes the access_word_hash line of kestrune.conf for a new access word of\n"
    "seven letters A to Z, typed in capitals or in small letters.\n"
    "\n"
    "  (no option)     ask for the word twice on the terminal, without echo,\n"
    "                  and print the line\n"
    "  --batch         read the word from one line of standard input instead\n"
    "  --update FILE   write the line into the settings file FILE in place of\n"
    "                  its access_word_hash line; every other line, the owner\n"
    "                  and the mode stay as they were\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the word was refused or not typed, 64 a wrong\n"
    "command line, 74 FILE cannot be read or written, 78 FILE is not a\n"
    "kestrune settings file, or sets access_word_hash twice or not at all.\n"
    "See kestrune-passwd(1).\n";

constexpr std::string_view not_a_word = "the access word must be seven letters A to Z";

struct Options {
    bool batch = false;
    std::optional<std::string> update_file;
};

int complain(std::string_view why, int status) {
    std::cerr << program << ": " << why << '\n';
    return status;
}

int usage_error(std::string_view why) {
    std::cerr << program << ": " << why << '\n' << usage_lines;
    return status_usage;
}

int file_error(const SettingsUpdateError& error) {
    const bool bad_file = error.kind == SettingsUpdateError::Kind::two_hashes ||
                          error.kind == SettingsUpdateError::Kind::not_settings;
    return complain(error.what(), bad_file ? status_bad_file : status_file);
}

// Each way in leaves the word in `word` and gives nothing, or shows why it is
// refused and gives the exit status. From the terminal it is typed twice.
std::optional<int> ask_twice(Secret& word) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return complain(std::string("cannot open the terminal (use --batch to read standard "
                                    "input): ") +
                            std::strerror(errno),
                        status_refused);
    }
    const Descriptor terminal([](int opened) { return ::close(opened) == 0 ? 0 : -errno; }, fd);
    std::optional<std::string> answer =
        ask_unechoed(fd, "New access word (seven letters A to Z): ");
    if (!answer) return complain("no access word was typed", status_refused);
    word.text = std::move(*answer);
    if (!is_valid_access_word(word.text)) return complain(not_a_word, status_refused);
    Secret again;
    answer = ask_unechoed(fd, "The same word again: ");
    if (!answer) return complain("the access word was not typed again", status_refused);
    again.text = std::move(*answer);
    if (!same_access_word(word.text, again.text)) {
        return complain("the two entries differ", status_refused);
    }
    return std::nullopt;
}

std::optional<int> read_batch(Secret& word) {
    if (!std::getline(std::cin, word.text)) {
        return complain("no access word on standard input", status_refused);
    }
    if (word.text.ends_with('\r')) word.text.pop_back();  // a line typed on another system
    if (!is_valid_access_word(word.text)) return complain(not_a_word, status_refused);
    return std::nullopt;
}

int make_line(const Options& options) {
    try {
        // A file that cannot be updated is reported before the word is typed.
        if (options.update_file) check_settings_file(*options.update_file);
        Secret word;
        if (std::optional<int> refused = options.batch ? read_batch(word) : ask_twice(word)) {
            return *refused;
        }
        const std::string line = "access_word_hash = " + hash_access_word(word.text);
        if (options.update_file) {
            update_settings_file(*options.update_file, line);
            std::cout << "access_word_hash set in " << *options.update_file << '\n';
        } else {
            std::cout << line << '\n';
        }
        std::cout.flush();
        if (!std::cout) return complain("cannot write to standard output", status_file);
        return status_done;
    } catch (const SettingsUpdateError& error) {
        return file_error(error);
    }
}

// After --help or --version: the answer counts only when standard output
// took all of it (a full disk, /dev/full, a closed pipe do not).
int answered() {
    std::cout.flush();
    if (!std::cout) return complain("cannot write to standard output", status_file);
    return status_done;
}

// Reads the command line; a status when the program is done with it.
std::optional<int> parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help") {
            std::cout << usage_lines << '\n' << help_text;
            return answered();
        }
        if (argument == "--version") {
            std::cout << version_notice(program, KESTRUNE_VERSION);
            return answered();
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--batch") {
            options.batch = true;
            continue;
        }
        std::optional<std::string> file;
        if (argument == "--update") {
            if (i + 1 == argc) return usage_error("--update needs the name of a settings file");
            file = argv[++i];
        } else if (argument.starts_with("--update=")) {
            file = std::string(argument.substr(std::string_view("--update=").size()));
        } else {
            return usage_error("unknown argument \"" + std::string(argument) + "\"");
        }
        if (options.update_file) return usage_error("--update may be given only once");
        if (file->empty()) return usage_error("--update needs the name of a settings file");
        options.update_file = std::move(file);
    }
    return std::nullopt;
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
    using namespace kestrune;
    try {
        Options options;
        if (std::optional<int> status = parse(argc, argv, options)) return *status;
        return make_line(options);
    } catch (const std::exception& error) {
        return complain(error.what(), status_refused);
    }
}
