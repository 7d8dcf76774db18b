// Helpers for running the real kestrune in a pseudo-terminal: a private
// installation tree with its own settings file, a second pseudo-terminal that
// stands in for a line printer, and the key rhythm that carries a session
// from the title screen to the menu without sitting out the pauses.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/settings/settings.h"
#include "e2e/pty_session.h"
#include "tests/support/pty_pair.h"

namespace kestrune::e2e {

// A wait that may have to sit out a whole pause of the program (4 seconds at
// most) when a key meant to end it arrived too early and was only queued.
inline constexpr Millis step_timeout{6000};

inline const std::string title_text = "THE KESTRUNE-VERSION 7.4";
// The menu line as a row reads back, without its closing blank.
inline const std::string menu_text = "SCRAMBLE (1) or UNSCRAMBLE (2) or Exit (3)";
inline const std::string smiling_face = "\u263A";

// Whether `condition` holds within `limit`, looked at every 20 ms: for what
// outlives the program, which the session's own waits stop watching once the
// program has ended.
template <typename Condition>
bool eventually(Condition condition, Millis limit = step_timeout) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(Millis{20});
    }
    return true;
}

inline std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// What /proc tells of a process.
//
// The state letter of /proc/<pid>/stat ('T' while stopped, 'Z' for a zombie
// not yet reaped), or '?' where there is no such process.
inline char process_state(pid_t pid) {
    const std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end_of_name = stat.rfind(')');
    return end_of_name == std::string::npos || end_of_name + 2 >= stat.size()
               ? '?'
               : stat[end_of_name + 2];
}

// The descriptors of a process, by number, with what each leads to.
inline std::map<int, std::string> open_descriptors(pid_t pid) {
    std::map<int, std::string> found;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        found[std::atoi(entry.path().filename().c_str())] =
            std::filesystem::read_symlink(entry.path(), error).string();
    }
    return found;
}

// The mask of a "Sig...:" or "ShdPnd:" line of a /proc/<pid>/status text;
// all bits set where the text has no such line.
inline std::uint64_t signal_mask(const std::string& status, const std::string& field) {
    const std::size_t at = status.find(field + ":\t");
    if (at == std::string::npos) return ~std::uint64_t{0};
    return std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 16);
}

inline std::uint64_t signal_bit(int signal_number) {
    return std::uint64_t{1} << (signal_number - 1);
}

class TempDir {
  public:
    TempDir() {
        std::string pattern = ::testing::TempDir() + "kestrune_e2e_XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The access word of every test installation. It is not the build's default
// word, so a test that reached the build tree's settings would fail.
inline constexpr std::string_view access_word = "GOSHAWK";

// The settings line for `access_word`, hashed once per test program.
inline const std::string& access_word_line() {
    static const std::string line = "access_word_hash = " + hash_access_word(access_word);
    return line;
}

// A copy of the program in TMP/bin with TMP/etc/kestrune.conf beside it: the
// program finds its settings through its own path, so a copy (not a link)
// gets settings of its own.
//
// The program refuses a settings file, or a directory holding it, that group
// or others may write, so the modes are set here rather than left to the
// umask (002 would give 775 and 664): directories 755, the file 644.
class Installation {
  public:
    Installation() {
        for (const char* directory : {"bin", "etc"}) {
            std::filesystem::create_directories(root() / directory);
            std::filesystem::permissions(root() / directory, directory_mode);
        }
        std::filesystem::copy_file(KESTRUNE_BINARY, program(),
                                   std::filesystem::copy_options::overwrite_existing);
        write_settings({});
    }
    // The settings file: the tests' access word and these lines.
    void write_settings(const std::vector<std::string>& lines) const {
        const std::filesystem::path path = settings_path();
        {
            std::ofstream conf(path, std::ios::trunc);
            conf << access_word_line() << "\n";
            for (const std::string& line : lines) conf << line << "\n";
            if (!conf.flush()) throw std::runtime_error("cannot write " + path.string());
        }
        std::filesystem::permissions(path, settings_mode);
    }
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path program() const { return root() / "bin/kestrune"; }

  private:
    static constexpr std::filesystem::perms directory_mode{0755};
    static constexpr std::filesystem::perms settings_mode{0644};
    std::filesystem::path settings_path() const { return root() / "etc/kestrune.conf"; }

    TempDir dir_;
};

// A pseudo-terminal whose slave the program opens as its printer; the test
// reads what was printed from the master. The test keeps the slave open too,
// so that the master stays readable before and after the program's use, and
// leaves its settings as a fresh pty has them (output post-processing on):
// the program must make a terminal printer raw itself.
class PrinterPty {
  public:
    PrinterPty() : pty_(testing::open_pty({.close_on_exec = true})) {}

    const std::string& slave_path() const { return pty_.slave_path; }

    // Reads until `count` bytes have arrived in all or the timeout passes;
    // returns everything read so far.
    const std::string& read_at_least(std::size_t count, Millis timeout = default_timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (paper_.size() < count) {
            auto left = std::chrono::duration_cast<Millis>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(left)) break;
        }
        return paper_;
    }
    // Takes whatever has arrived by now, without waiting.
    const std::string& read_pending() {
        while (read_some(Millis{0})) {
        }
        return paper_;
    }

  private:
    bool read_some(Millis timeout) {
        pollfd fd{pty_.master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
        char bytes[512];
        ssize_t n = ::read(pty_.master, bytes, sizeof bytes);
        if (n <= 0) return false;
        paper_.append(bytes, static_cast<std::size_t>(n));
        return true;
    }

    testing::PtyPair pty_;
    std::string paper_;
};

// The installation with no settings besides the access word, made once per
// test program and shared by its sessions.
inline const Installation& plain_installation() {
    static const Installation installation;
    return installation;
}

inline SessionOptions kestrune_options(
    const std::filesystem::path& program = plain_installation().program()) {
    SessionOptions options;
    options.program = program.string();
    return options;
}

// Gives the program a moment to start the pause that follows a step with no
// visible sign of its end (the accepted access word), so that the next key
// ends that pause. A key that still comes too early is only queued and the
// pause runs its full length: slower, never wrong.
inline void let_pause_begin() {
    std::this_thread::sleep_for(Millis{100});
}

// Title screen, face, and the seven keys of the access word: its first key
// ends the title's pause, the other six are sent once the face shows, so
// their first ends the gate's pause and all seven make the entry.
inline void type_access_word(PtySession& session, std::string_view word) {
    ASSERT_TRUE(session.wait_for_text_at(9, 23, title_text)) << session.screen_dump();
    session.send(word.substr(0, 1));
    ASSERT_TRUE(session.wait_for_text_at(12, 40, smiling_face, step_timeout))
        << session.screen_dump();
    session.send(word.substr(1));
}

// From the start to the menu: the access word in capitals, then `keys` sent
// during the menu's pause (their first ends it and all of them are typed at
// the menu), and the menu line shown.
inline void reach_menu(PtySession& session, std::string_view keys) {
    ASSERT_NO_FATAL_FAILURE(type_access_word(session, access_word));
    let_pause_begin();
    session.send(keys);
    ASSERT_TRUE(session.wait_for_text(1, menu_text, step_timeout)) << session.screen_dump();
}

// Waits until `prompt` (ASCII, its "? " included) opens `row` and the line
// entry waits after it with the cursor shown.
inline bool wait_for_prompt(PtySession& session, int row, std::string_view prompt,
                            Millis timeout = default_timeout) {
    const int column = static_cast<int>(prompt.size()) + 1;
    return session.wait_until(
        [&] {
            Cursor cursor = session.cursor();
            return cursor.visible && cursor.row == row && cursor.column == column &&
                   session.text_at(row, 1, column - 1) == prompt;
        },
        timeout);
}

// Scrambles the sentence with a printout to the printer1 setting, up to the
// save question (or as far as the program gets).
inline void scramble_with_printout(PtySession& s, std::string_view sentence = "HI") {
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
    ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ")) << s.screen_dump();
    s.send("Y\r");
    ASSERT_TRUE(s.wait_for_text(4, "ENTER SENTANCE (IN UPPERCASE)")) << s.screen_dump();
    s.send(std::string(sentence) + "\r");
}

// The key wait of an ending throws away keys typed during its first moment,
// so a key is pressed again every little while until the program ends.
inline std::optional<ExitStatus> press_keys_until_exit(PtySession& session,
                                                       Millis timeout = default_timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (session.has_exited()) return session.wait_for_exit(Millis{0});
        session.send(" ");
        if (auto status = session.wait_for_exit(Millis{150})) return status;
    }
    return std::nullopt;
}

}  // namespace kestrune::e2e
