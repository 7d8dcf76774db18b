/*
 * Turns the argument list into nothing, which lets main go on to the run, or an exit status for
 * main to return. Answers may still sit in stdio's buffer then, so main flushes standard output
 * and checks it for errors before using the status.
 */
#include "app/detail/command_line.h"

#include "app/version_notice.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace kestrune {
namespace {

constexpr const char* usage_lines =
    "usage: kestrune\n"
    "       kestrune --help | --version\n";

// The path is tidied as text, without looking at the disk: /usr/bin/../etc/x shows as /usr/etc/x.
void show_help(const std::string& settings_file) {
    std::printf(
        "%s\n"
        "Scrambles short messages so that only a holder of the same edition can\n"
        "read them, and unscrambles them again. Run it with no arguments on a\n"
        "terminal of at least 80 columns and 25 rows.\n"
        "\n"
        "  --help      show this help and exit\n"
        "  --version   show the version and exit\n"
        "\n"
        "Settings: %s\n"
        "Set the access word with kestrune-passwd. See kestrune(1).\n",
        usage_lines, std::filesystem::path(settings_file).lexically_normal().c_str());
}

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv, const std::string& settings_file) {
    // Covers an argc of 0 too, so argv[1] exists below.
    if (argc <= 1) return std::nullopt;
    const std::string_view first = argv[1];
    if (argc == 2 && first == "--help") {
        show_help(settings_file);
        return 0;
    }
    if (argc == 2 && first == "--version") {
        std::fputs(version_notice("kestrune", KESTRUNE_VERSION).c_str(), stdout);
        return 0;
    }
    // A lone option has returned above, so argv[2] exists here: "--help x" blames x, "x --help"
    // blames x too.
    const std::string_view refused = first == "--help" || first == "--version" ? argv[2] : first;
    std::fprintf(stderr, "kestrune: unexpected argument \"%.*s\"\n%s",
                 static_cast<int>(refused.size()), refused.data(), usage_lines);
    return usage_error_status;
}

}  // namespace kestrune
