// Asking for a secret word on the terminal: the prompt is shown, the answer
// is read with echo off, and echo comes back however the question ends,
// Ctrl-C and other ending signals included.
#pragma once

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

// Writes `prompt` to the terminal `fd`, reads one line unechoed and ends the
// prompt's line. Nothing when the input ends first. Throws
// std::runtime_error when echo cannot be turned off.
std::optional<std::string> ask_unechoed(int fd, std::string_view prompt);

}  // namespace kestrune
