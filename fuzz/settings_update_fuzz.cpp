// kestrune-passwd's rewrite of a settings file's access_word_hash line, fed
// any file content.
//
// Input: the content of the file.
//
// Rules: the only refusals are two lines that set the hash and content that
// is no settings file, each naming the file; content that is taken reads, line
// by line, as blanks, comments and known settings with no NUL byte; the
// result sets the hash exactly once, with the new line, where the content
// set it once (content that sets it nowhere is refused); every other line,
// its line end included, is as it was; rewriting the result with the same
// line changes nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_update.h"
#include "console/settings/settings.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

constexpr std::string_view new_line = "access_word_hash = $y$j9T$new$line";
const std::string file = "kestrune.conf";

// The lines without their '\n'; a last line without one counts too.
std::vector<std::string_view> lines_of(std::string_view content) {
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        lines.push_back(content.substr(0, end));
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    }
    return lines;
}

bool sets_hash(std::string_view line) {
    const SettingLine entry = read_setting_line(line);
    return entry.has_equals && entry.name == "access_word_hash";
}

void check_taken(std::string_view content) {
    std::size_t hash_lines = 0;
    for (std::string_view line : lines_of(content)) {
        if (sets_hash(line)) ++hash_lines;
        expect(line.find('\0') == std::string_view::npos, "a file taken holds no NUL byte");
        const SettingLine entry = read_setting_line(line);
        expect(entry.blank || (entry.has_equals && is_setting_name(entry.name)),
               "every line of a file taken is blank, a comment or a known setting");
    }
    expect(hash_lines == 1, "a file taken sets the hash exactly once");
}

void check_rewritten(std::string_view content, const std::string& result) {
    const std::vector<std::string_view> before = lines_of(content);
    const std::vector<std::string_view> after = lines_of(result);
    std::size_t hash_lines = 0, hash_at = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (!sets_hash(after[i])) continue;
        ++hash_lines;
        hash_at = i;
    }
    expect(hash_lines == 1, "the result sets the hash exactly once");
    std::string_view written = after[hash_at];
    if (written.ends_with('\r')) written.remove_suffix(1);
    expect(written == new_line, "the hash line is the new line");
    expect(after.size() == before.size(), "no line is added or taken away");
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i != hash_at) expect(after[i] == before[i], "every other line stays as it was");
    }
    expect(with_access_word_line(result, new_line, file) == result,
           "rewriting the result with the same line changes nothing");
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    const std::string_view content = fuzz::FuzzInput(data, size).rest();
    std::string result;
    try {
        result = with_access_word_line(content, new_line, file);
    } catch (const SettingsUpdateError& error) {
        using Kind = SettingsUpdateError::Kind;
        fuzz::expect(error.kind == Kind::two_hashes || error.kind == Kind::not_settings,
                     "only the content's faults refuse it");
        fuzz::expect(std::string_view(error.what()).starts_with(file + ": "),
                     "a refusal names the file");
        return 0;
    }
    check_taken(content);
    check_rewritten(content, result);
    return 0;
}
