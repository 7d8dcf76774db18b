// Turning a typed name into a message-file target.
//
// Input: the name as line entry gives it (at most 255 characters).
//
// Rules: the only errors are "Bad file name or number", for the empty name
// alone, and "Bad file name". A device is one of the nine words before a
// colon in the fifth place. A file's parts are fitted to eight characters,
// ".", three, hold no small letters, no control codes and none of the
// forbidden characters, never begin with "."; the last has no wildcard; the
// whole path holds at most 129 characters; and the path, resolved again,
// gives the same target. The drive a relative name needs is asked for only
// for a file name that does not start at a root.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/errors/run_error.h"
#include "console/files/file_names.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

constexpr std::size_t longest_name = 255;
// The first four characters in capitals: the device word a name may begin with.
std::string word_of(std::string_view name) {
    std::string word(name.substr(0, 4));
    for (char& c : word) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return word;
}

bool is_forbidden(char c) {
    return static_cast<unsigned char>(c) < 32 ||
           std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

void check_part(const std::string& part, bool last) {
    expect(!part.empty() && part.front() != '.', "a part is not empty and does not begin with .");
    const std::size_t dot = part.find('.');
    const std::size_t base = std::min(dot, part.size());
    expect(base <= 8, "a base holds at most eight characters");
    if (dot != std::string::npos) {
        expect(part.find('.', dot + 1) == std::string::npos, "a part holds one . at most");
        const std::size_t extension = part.size() - dot - 1;
        expect(extension >= 1 && extension <= 3, "an extension holds one to three characters");
    }
    for (char c : part) {
        expect(!(c >= 'a' && c <= 'z'), "a file name is in capitals");
        expect(!is_forbidden(c) && c != '\\' && c != '/', "a part holds no forbidden character");
    }
    if (last) expect(part.find_first_of("*?") == std::string::npos, "the name has no wildcard");
}

void check_file(const FileTarget& target) {
    expect(!(target.drive >= 'a' && target.drive <= 'z'), "a drive is in capitals");
    for (std::size_t i = 0; i < target.parts.size(); ++i) {
        check_part(target.parts[i], i + 1 == target.parts.size());
    }
    const std::string path = full_file_path(target);
    expect(path.size() <= longest_file_path, "the path holds at most 129 characters");
    const FileTarget again = resolve_file_name(path);
    expect(again.kind == FileTarget::Kind::file && again.drive == target.drive &&
               again.parts == target.parts,
           "a resolved path resolves to itself");
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    fuzz::FuzzInput input(data, size);
    const std::string_view name = input.bytes(longest_name);
    const std::optional<char> drive = relative_name_drive(name);
    FileTarget target;
    try {
        target = resolve_file_name(name);
    } catch (const RunError& error) {
        fuzz::expect(
            error.number == (name.empty() ? err_bad_file_name_or_number : err_bad_file_name),
            "52 for the empty name, otherwise 64");
        return 0;
    }
    if (target.kind == FileTarget::Kind::device) {
        fuzz::expect(name.size() >= 5 && name[4] == ':' &&
                         device_named(word_of(name)) == target.device &&
                         target.options == name.substr(5),
                     "a device is a device word, a colon and its options");
        fuzz::expect(!drive, "a device needs no drive");
        return 0;
    }
    check_file(target);
    // A path starts at a root when a separator follows the drive
    // designation, or begins a name that has none.
    const bool has_drive = name.size() >= 2 && name[1] == ':';
    const std::string_view path = name.substr(has_drive ? 2 : 0);
    const bool from_root = !path.empty() && (path.front() == '\\' || path.front() == '/');
    fuzz::expect(drive.has_value() != from_root, "a relative name needs its drive");
    if (drive) fuzz::expect(*drive == target.drive, "the drive asked for is the drive of the name");
    return 0;
}
