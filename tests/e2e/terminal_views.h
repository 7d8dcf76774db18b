// The terminals that the end-to-end matrix runs kestrune in, each with the
// ways its screen can be read back: the program straight in a libvterm
// screen (as an xterm-like terminal or as the Linux console), or inside tmux
// or GNU screen, which run in a libvterm xterm of their own and are also
// asked for their own copy of the screen (capture-pane, hardcopy).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.h"

namespace kestrune::e2e {

inline constexpr int screen_rows_count = 25;

// One text per row, trailing blanks dropped.
using Screen = std::vector<std::string>;

// One reading of the screen: where it came from, what it showed, and the
// form in which this reading gives the expected cells.
struct ScreenReading {
    std::string source;  // "libvterm", "tmux capture-pane", "xterm outside", ...
    Screen shown;
    Screen (*expected_form)(const Screen&) = nullptr;  // nullptr: as they are
};

// How a plain terminal sends the keys without characters.
enum class KeyEncoding { as_xterm, as_linux_console };

class TerminalView {
  public:
    virtual ~TerminalView() = default;
    virtual std::string name() const = 0;
    // Every reading of the screen that this terminal offers, taken now.
    virtual std::vector<ScreenReading> read_screen() = 0;
    virtual void type(std::string_view text) = 0;
    virtual void press(TerminalKey key) = 0;
    // Waits up to `timeout` for output and takes it, so that the terminal
    // never blocks on a full pseudo-terminal.
    virtual void pump(Millis timeout) = 0;
    virtual std::optional<int> exit_status() = 0;  // once the program has ended
    virtual std::optional<Cursor> cursor() = 0;

    // Waits until every reading shows `expected`, or the timeout passes.
    bool wait_for_screen(const Screen& expected, Millis timeout);
    // Waits until every reading shows `text` as row `row` (1-based).
    bool wait_for_row(int row, std::string_view text, Millis timeout);
    bool wait_for_exit(Millis timeout);
    // The last readings, and the expected screen when there is one.
    std::string report(const std::optional<Screen>& expected) const;

  private:
    bool wait_for(const std::function<bool(const ScreenReading&)>& shows, Millis timeout);
    std::vector<ScreenReading> last_;
};

std::unique_ptr<TerminalView> plain_terminal(const std::filesystem::path& program,
                                             const std::string& term, KeyEncoding keys);
std::unique_ptr<TerminalView> tmux_terminal(const std::string& tmux,
                                            const std::filesystem::path& program);
std::unique_ptr<TerminalView> gnu_screen_terminal(const std::string& screen,
                                                  const std::filesystem::path& program);

}  // namespace kestrune::e2e
