// Asking for a secret word on the terminal: the prompt is shown, the answer
// is read with echo off, and echo comes back however the question ends,
// Ctrl-C and other ending signals included.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// A typed word, wiped from memory when it goes.
struct Secret {
    std::string text;
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret();
};

// Longer entries are read to their end but not kept: no access word is this long.
inline constexpr std::size_t longest_entry = 256;

// One typed line from `next`, which gives the next byte or nothing at the end
// of the input: the bytes before the first '\n', of which only the first
// longest_entry are kept; nothing is asked for after the '\n'. Nothing when
// the input ends first, and what was typed so far is wiped.
std::optional<std::string> read_word_line(const std::function<std::optional<char>()>& next);

// Writes `prompt` to the terminal `fd`, reads one line unechoed and ends the
// prompt's line. Nothing when the input ends first. Throws
// std::runtime_error when echo cannot be turned off.
std::optional<std::string> ask_unechoed(int fd, std::string_view prompt);

}  // namespace kestrune
