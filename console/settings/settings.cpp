// Reading kestrune.conf, and the access word: checked against its stored
// crypt(3) hash, never kept in the clear.
#include "console/settings/settings.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "console/host/descriptor.h"
#include "console/settings/detail/hash_cost.h"
#include "console/settings/detail/hash_shape.h"
#include "console/text/capitals.h"

namespace kestrune {
namespace {

// ---------------------------------------------------------------------------
// Lines of the file
// ---------------------------------------------------------------------------

// Blanks around a name or a value; '\r' too, so that a file saved with CR LF
// line ends reads the same.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

[[noreturn]] void fail(const std::string& file, int line, std::string message) {
    throw SettingsError{file, line, std::move(message)};
}

// ---------------------------------------------------------------------------
// The names
// ---------------------------------------------------------------------------

enum class Kind { access_word_hash, printer, printer_timeout, serial_port, drive };

// Every name the file may hold: one row per setting or numbered family of
// settings. A row also gives the one spelling used in messages, so that
// drive_c and drive_C are reported (and counted as duplicates) as the same
// setting.
struct NameRow {
    std::string_view stem;  // the whole name, or the part before its number or letter
    Kind kind;
    int count = 1;                   // 1: the stem alone; otherwise one of `count` suffixes
    char first_suffix = '\0';        // the first of them: printer1, drive_A
    bool small_letters_too = false;  // the suffix may also be a small letter
};

constexpr NameRow name_rows[] = {
    {"access_word_hash", Kind::access_word_hash},    // the one setting that must be there
    {"printer_timeout", Kind::printer_timeout},      // seconds
    {"printer", Kind::printer, printer_count, '1'},  // printer1 to printer3
    {"com", Kind::serial_port, 2, '1'},              // com1, com2
    {"drive_", Kind::drive, 26, 'A', true},          // drive_A to drive_Z, drive_a to drive_z
};

// One setting: its row and, for the numbered ones, which of them.
struct Name {
    const NameRow* row;
    int index = 0;
};

std::string canonical_name(Name name) {
    std::string text(name.row->stem);
    if (name.row->count > 1) text += static_cast<char>(name.row->first_suffix + name.index);
    return text;
}

// Each setting's place in the record of lines that set it, for duplicates:
// the rows' settings one after another.
constexpr int setting_count = [] {
    int count = 0;
    for (const NameRow& row : name_rows) count += row.count;
    return count;
}();

int slot_of(Name name) {
    int slot = 0;
    for (const NameRow* row = name_rows; row != name.row; ++row) slot += row->count;
    return slot + name.index;
}

std::optional<Name> name_of(std::string_view text) {
    for (const NameRow& row : name_rows) {
        if (row.count == 1) {
            if (text == row.stem) return Name{&row};
            continue;
        }
        // The stem and one number or letter.
        if (text.size() != row.stem.size() + 1 || !text.starts_with(row.stem)) continue;
        char suffix = text.back();
        if (row.small_letters_too && suffix >= 'a' && suffix <= 'z') {
            suffix = static_cast<char>(suffix - 'a' + 'A');
        }
        int index = suffix - row.first_suffix;
        if (index >= 0 && index < row.count) return Name{&row, index};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The values: each check gives the fault, or nothing when the value is good
// ---------------------------------------------------------------------------

using Fault = std::optional<std::string>;

// A stored hash must be one that crypt can verify an entry against: a
// method that libxcrypt offers and does not count as legacy (DES and MD5
// hashes are refused), a cost that one check can afford, and a complete
// hash, not only its setting: hashing any phrase with it gives a string of
// the same length. The cost is read before crypt is first asked.
Fault check_hash(const std::string& value) {
    if (crypt_checksalt(value.c_str()) != CRYPT_SALT_OK) {
        return "is not a crypt hash of a method this system accepts (use kestrune-passwd)";
    }
    if (Fault costly = hash_cost_fault(value)) {
        return *costly + " (make a new hash with kestrune-passwd)";
    }
    const Fault incomplete = "is not a complete crypt hash (use kestrune-passwd)";
    if (std::optional<bool> complete = hash_is_complete(value)) {
        if (!*complete) return incomplete;
        return std::nullopt;
    }
    // A method whose shape is not known: hashing any phrase with a complete
    // hash gives a string of the same length.
    auto data = std::make_unique<crypt_data>();
    const char* trial = crypt_rn("", value.c_str(), data.get(), sizeof(crypt_data));
    if (trial == nullptr || std::strlen(trial) != value.size()) return incomplete;
    return std::nullopt;
}

Fault check_printer(const std::string& value) {
    if (value.starts_with('|')) {
        if (trimmed(std::string_view(value).substr(1)).empty()) {
            return "has \"|\" but no command after it";
        }
        return std::nullopt;
    }
    if (!value.starts_with('/')) {
        return "must be the absolute path of a device or \"|\" and a command";
    }
    return std::nullopt;
}

Fault check_absolute(const std::string& value) {
    if (!value.starts_with('/')) return "must be an absolute path";
    return std::nullopt;
}

constexpr int longest_timeout_seconds = 3600;

// Whole seconds, digits only: no sign, no fraction, no unit.
std::optional<int> timeout_seconds(std::string_view value) {
    if (value.empty()) return std::nullopt;
    int seconds = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + (c - '0');
        if (seconds > longest_timeout_seconds) return std::nullopt;
    }
    if (seconds < 1) return std::nullopt;
    return seconds;
}

// Checks the value of one setting and stores it.
void take_value(Settings& settings, Name name, const std::string& value, int line) {
    const std::string shown = canonical_name(name);
    if (value.empty()) fail(settings.file, line, shown + " has no value");
    Fault fault;
    switch (name.row->kind) {
        case Kind::access_word_hash:
            fault = check_hash(value);
            if (!fault) settings.access_word_hash = value;
            break;
        case Kind::printer:
            fault = check_printer(value);
            if (!fault) settings.printers[name.index] = value;
            break;
        case Kind::printer_timeout:
            if (std::optional<int> seconds = timeout_seconds(value)) {
                settings.printer_timeout_seconds = *seconds;
            } else {
                fault = "must be a whole number of seconds from 1 to 3600";
            }
            break;
        case Kind::serial_port:
            fault = check_absolute(value);
            if (!fault) settings.serial_ports[name.index] = value;
            break;
        case Kind::drive:
            fault = check_absolute(value);
            if (!fault) settings.drives[name.index] = value;
            break;
    }
    if (fault) fail(settings.file, line, shown + " " + *fault);
}

// ---------------------------------------------------------------------------
// The access word
// ---------------------------------------------------------------------------

bool all_in(std::string_view text, char first, char last) {
    for (char c : text) {
        if (c < first || c > last) return false;
    }
    return true;
}

// Compares every byte whatever the earlier ones were, so that the time taken
// tells nothing about how much of a hash matched.
bool same_in_constant_time(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// The word in capitals and crypt's working area hold the secret; both are
// wiped when the check is done.
struct Scratch {
    std::string phrase;
    std::unique_ptr<crypt_data> data = std::make_unique<crypt_data>();
    ~Scratch() {
        explicit_bzero(phrase.data(), phrase.size());
        explicit_bzero(data.get(), sizeof(crypt_data));
    }
};

std::string read_all(const FileQueries& queries, int fd, const std::string& path) {
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = queries.read(fd, buffer, sizeof buffer);
        if (got == -EINTR) continue;
        if (got < 0) {
            fail(path, 0,
                 std::string("cannot read the file: ") + std::strerror(static_cast<int>(-got)));
        }
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

SettingLine read_setting_line(std::string_view line) {
    const std::string_view text = trimmed(line.substr(0, line.find('#')));
    SettingLine entry;
    entry.blank = text.empty();
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return entry;
    entry.has_equals = true;
    entry.name = trimmed(text.substr(0, equals));
    entry.value = trimmed(text.substr(equals + 1));
    return entry;
}

bool is_setting_name(std::string_view name) {
    return name_of(name).has_value();
}

Settings parse_settings(std::string_view content, const std::string& file) {
    Settings settings;
    settings.file = file;
    std::array<int, setting_count> set_on_line{};  // 0: not set yet
    int line = 0;
    while (!content.empty()) {
        ++line;
        std::size_t end = content.find('\n');
        std::string_view text = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        // A value is a C string for every use the program makes of it, so a
        // NUL would cut it short unseen: a file holding one is refused.
        if (text.find('\0') != std::string_view::npos) {
            fail(file, line, "holds a NUL byte, which no setting may hold");
        }
        const SettingLine entry = read_setting_line(text);
        if (entry.blank) continue;
        if (!entry.has_equals) fail(file, line, "expected \"name = value\"");
        std::string_view name_text = entry.name;
        if (name_text.empty()) fail(file, line, "no setting name before \"=\"");
        std::optional<Name> name = name_of(name_text);
        if (!name) fail(file, line, "unknown setting \"" + std::string(name_text) + "\"");
        int& first_line = set_on_line[slot_of(*name)];
        if (first_line != 0) {
            fail(file, line,
                 canonical_name(*name) + " is already set on line " + std::to_string(first_line));
        }
        first_line = line;
        take_value(settings, *name, std::string(entry.value), line);
    }
    if (settings.access_word_hash.empty()) {
        fail(file, 0, "access_word_hash is not set (make it with kestrune-passwd)");
    }
    return settings;
}

Settings load_settings(const std::string& path) {
    return load_settings(path, host_file_queries());
}

Settings load_settings(const std::string& path, const FileQueries& queries) {
    // Closed however reading ends.
    const Descriptor file(queries.close, queries.open(path, read_without_waiting, 0));
    if (file.fd() < 0) {
        // A link on the way that leads nowhere or round in a loop: the check
        // names it. A FIFO is opened without waiting, and the check refuses it.
        if (file.fd() == -ENOENT || file.fd() == -ELOOP) check_settings_trust(path, queries);
        fail(path, 0, std::string("cannot open the file: ") + std::strerror(-file.fd()));
    }
    // The file read must be the one whose owner and mode were checked, not
    // one put in its place between the opening and the check.
    const struct stat checked = check_settings_trust(path, queries);
    struct stat opened {};
    if (queries.fstat(file.fd(), opened) != 0 || opened.st_dev != checked.st_dev ||
        opened.st_ino != checked.st_ino) {
        fail(path, 0, "the file was replaced while it was being checked");
    }
    return parse_settings(read_all(queries, file.fd(), path), path);
}

std::string settings_path(const std::string& executable_path, const std::string& sysconfdir) {
    // Anything at all in the file's place counts, a link that leads nowhere
    // or round in a loop too: it is then refused, instead of another file
    // being read in its stead unseen.
    return settings_path(executable_path, sysconfdir, [](const std::string& file) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
    });
}

std::string settings_path(const std::string& executable_path, const std::string& sysconfdir,
                          const std::function<bool(const std::string&)>& exists) {
    namespace fs = std::filesystem;
    // Beside /usr/bin would be /usr/etc, which the file system's hierarchy
    // does not have: a file there must not quietly stand in for /etc's.
    const fs::path bin = fs::path(executable_path).parent_path().lexically_normal();
    if (bin == "/usr/bin") return "/etc/kestrune.conf";
    const fs::path beside = (bin / ".." / "etc" / "kestrune.conf").lexically_normal();
    if (exists(beside.string())) return beside.string();
    return (fs::path(sysconfdir) / "kestrune.conf").lexically_normal().string();
}

bool access_word_matches(const Settings& settings, std::string_view entry) {
    // Only a word typed all in capitals or all in small letters can pass;
    // anything else is refused without asking crypt.
    if (entry.empty() || !(all_in(entry, 'A', 'Z') || all_in(entry, 'a', 'z'))) return false;
    if (settings.access_word_hash.empty()) return false;
    Scratch scratch;
    scratch.phrase = capitals(entry);
    const char* hashed = crypt_rn(scratch.phrase.c_str(), settings.access_word_hash.c_str(),
                                  scratch.data.get(), sizeof(crypt_data));
    return hashed != nullptr && same_in_constant_time(hashed, settings.access_word_hash);
}

std::string hash_access_word(std::string_view word) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr) {
        throw std::runtime_error(std::string("cannot make a salt: ") + std::strerror(errno));
    }
    Scratch scratch;
    scratch.phrase = capitals(word);
    const char* hashed =
        crypt_rn(scratch.phrase.c_str(), salt, scratch.data.get(), sizeof(crypt_data));
    if (hashed == nullptr) {
        throw std::runtime_error(std::string("cannot hash the access word: ") +
                                 std::strerror(errno));
    }
    return hashed;
}

bool same_access_word(std::string_view first, std::string_view second) {
    return capitals(first) == capitals(second);
}

bool is_valid_access_word(std::string_view word) {
    if (word.size() != static_cast<std::size_t>(access_word_length)) return false;
    for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace kestrune
