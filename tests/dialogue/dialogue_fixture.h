// Runs the whole program against the simulated console: settings with a
// known access word, drive C: in a fresh temporary directory, printer 1 a
// print command that copies the paper into a file there. Keys are scripted
// in steps far apart on the virtual clock, so each question waits for its
// answer and every pause runs its full time unless a step falls into it.
#pragma once

#include <crypt.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogue/detail/exit_notice.h"
#include "dialogue/run_dialogue.h"
#include "support/simulated_console.h"

namespace kestrune::testing {

inline constexpr const char* test_access_word = "KESTREL";
// Far apart enough that no pause of the program lasts from one step to the next.
inline constexpr std::int64_t step_ms = 10'000'000;

// A SHA-512 hash with few rounds, quick to verify in every test.
inline std::string test_access_hash() {
    static const std::string hash = [] {
        crypt_data data{};
        const char* result =
            crypt_rn(test_access_word, "$6$rounds=1000$kestrunetest$", &data, sizeof data);
        return std::string(result != nullptr ? result : "");
    }();
    return hash;
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char name[] = "/tmp/kestrune-dialogue-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct DialogueRun {
    TempDir dir;
    SimulatedConsole sim;
    std::unique_ptr<Program> program = std::make_unique<Program>();
    int steps = 0;
    bool ran = false;

    DialogueRun() {
        Settings settings;
        settings.file = "test";
        settings.access_word_hash = test_access_hash();
        settings.drives['C' - 'A'] = dir.path.string();
        settings.printers[0] = "|cat > '" + paper_path().string() + "'";
        connect_program(*program, sim, settings);
    }

    std::filesystem::path paper_path() const { return dir.path / "paper.out"; }
    std::string paper() const { return read_file(paper_path()); }

    // Keys of the next step; gives the time at which they arrive.
    std::int64_t step(std::string_view notation) {
        std::int64_t at = ++steps * step_ms;
        sim.keys_at(at, notation);
        return at;
    }
    // The screen just before the keys of step n arrived.
    const ScreenState& before_step(int n) const { return sim.screen_at(n * step_ms - 1); }
    // Passes the gate with the access word and a key that ends no pause.
    void pass_gate() { step(test_access_word); }

    // Runs the program to its end; gives the exit status.
    int run() {
        ran = true;
        try {
            run_program(*program);
        } catch (const SimulatedExit& exit) {
            return exit.status;
        }
        ADD_FAILURE() << "the program returned";
        return -1;
    }
    const ScreenState& screen() const { return program->console.screen; }
};

// The rows of the screen that the exit notice fills from first_row on, as
// expect_screen takes them.
inline std::vector<std::pair<int, std::string>> notice_rows(int first_row) {
    std::vector<std::pair<int, std::string>> rows;
    for (std::string_view line : exit_notice) rows.push_back({first_row++, trimmed(line)});
    return rows;
}

// How many ticks of the PC timer fall after `from` and up to `until`.
inline std::int64_t ticks_between(std::int64_t from_us, std::int64_t until_us) {
    auto tick_index = [](std::int64_t us) { return us * 1'193'182 / 65'536'000'000; };
    return tick_index(until_us) - tick_index(from_us);
}

}  // namespace kestrune::testing
