#include "console/files/file_names.h"

#include <algorithm>

#include "console/errors/run_error.h"
#include "console/text/capitals.h"

namespace kestrune {

namespace {

// Characters that no part of a file name may hold (the colon of a drive
// designation aside): the control codes and these eleven.
constexpr std::string_view forbidden_characters = "\"+,:;<=>[]|";

constexpr std::size_t base_length = 8;
constexpr std::size_t extension_length = 3;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_forbidden(char c) {
    return static_cast<unsigned char>(c) < 32 ||
           forbidden_characters.find(c) != std::string_view::npos;
}

// The device that a name such as "lpt1:BIN" addresses, or nothing.
std::optional<Device> device_of(std::string_view name) {
    if (name.size() < 5 || name[4] != ':') return std::nullopt;
    return device_named(capitals(name.substr(0, 4)));
}

// The path split at its separators. One leading separator (the root) and
// one trailing separator (the name of a directory) give no part; an empty
// part anywhere else names nothing and is a bad name.
std::vector<std::string> split_path(std::string_view path) {
    std::vector<std::string> parts;
    if (!path.empty() && is_separator(path.front())) path.remove_prefix(1);
    if (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    if (path.empty()) return parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        if (end == start) raise_error(err_bad_file_name);
        parts.emplace_back(path.substr(start, end - start));
        if (end == path.size()) break;
        start = end + 1;
    }
    return parts;
}

// "." is dropped, ".." takes the part before it away; nothing rises
// above the root, and no other part may begin with ".".
std::vector<std::string> drop_dot_parts(const std::vector<std::string>& parts) {
    std::vector<std::string> kept;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (kept.empty()) raise_error(err_bad_file_name);
            kept.pop_back();
            continue;
        }
        if (part.front() == '.') raise_error(err_bad_file_name);
        kept.push_back(part);
    }
    return kept;
}

// Eight base characters, ".", three extension characters. A ninth base
// character starts the extension as if a "." stood before it; extension
// characters after the third are dropped. A trailing "." with no extension
// leaves the base alone, so "NAME." and "NAME" are one file.
std::string fit_part(const std::string& part) {
    std::string base;
    std::string extension;
    bool in_extension = false;
    for (char c : part) {
        if (c == '.') {
            if (in_extension) raise_error(err_bad_file_name);
            in_extension = true;
        } else if (!in_extension && base.size() == base_length) {
            in_extension = true;
            extension += c;
        } else if (!in_extension) {
            base += c;
        } else if (extension.size() < extension_length) {
            extension += c;
        }
    }
    return extension.empty() ? base : base + "." + extension;
}

}  // namespace

FileTarget resolve_file_name(std::string_view name) {
    if (name.empty()) raise_error(err_bad_file_name_or_number);
    FileTarget target;
    if (std::optional<Device> device = device_of(name)) {
        target.kind = FileTarget::Kind::device;
        target.device = *device;
        target.options = std::string(name.substr(5));
        return target;
    }
    const std::string upper = capitals(name);
    std::string_view path = upper;
    if (path.size() >= 2 && path[1] == ':') {
        if (is_forbidden(path[0])) raise_error(err_bad_file_name);
        target.drive = path[0];
        path.remove_prefix(2);
    }
    if (std::any_of(path.begin(), path.end(), is_forbidden)) raise_error(err_bad_file_name);

    target.parts = drop_dot_parts(split_path(path));
    for (std::string& part : target.parts) part = fit_part(part);
    if (!target.parts.empty() && target.parts.back().find_first_of("*?") != std::string::npos) {
        raise_error(err_bad_file_name);
    }
    if (full_file_path(target).size() > longest_file_path) raise_error(err_bad_file_name);
    return target;
}

std::optional<char> relative_name_drive(std::string_view name) {
    if (name.empty() || device_of(name)) return std::nullopt;
    char drive = 'C';
    if (name.size() >= 2 && name[1] == ':') {
        drive = capital(name[0]);
        name.remove_prefix(2);
    }
    if (!name.empty() && is_separator(name.front())) return std::nullopt;
    return drive;
}

std::string full_file_path(const FileTarget& target) {
    std::string path{target.drive, ':', '\\'};
    for (std::size_t i = 0; i < target.parts.size(); ++i) {
        if (i > 0) path += '\\';
        path += target.parts[i];
    }
    return path;
}

}  // namespace kestrune
