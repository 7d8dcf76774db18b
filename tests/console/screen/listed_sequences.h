// Whether output holds only the control sequences of the one list of what is
// sent (console/screen/sent_sequences.h): each sequence in the bytes is taken
// apart by its grammar and looked up there, so a sequence sent from anywhere
// without being listed is found.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/screen/sent_sequences.h"

namespace kestrune {

// The sequences sent whole, parameters and all.
inline constexpr std::array<std::string_view, 27> whole_sequences{
    sent::reverse_index,
    sent::cursor_home,
    sent::save_cursor,
    sent::restore_cursor,
    sent::default_colours,
    sent::erase_to_row_end,
    sent::erase_to_screen_end,
    sent::erase_screen,
    sent::insert_mode_on,
    sent::insert_mode_off,
    sent::whole_scroll_region,
    sent::autowrap_off,
    sent::autowrap_on,
    sent::cursor_hidden,
    sent::cursor_shown,
    sent::underline_cursor,
    sent::block_cursor,
    sent::linux_underline_cursor,
    sent::linux_lower_half_cursor,
    sent::cursor_colour_question,
    sent::cursor_shape_question,
    sent::device_attributes_question,
    sent::run_cursor_colour,
    sent::cursor_colour_back,
    sent::default_cursor,
    sent::rxvt_default_cursor,
    sent::linux_cursor_back,
};

// The final bytes of the CSI sequences sent with numbers: CSI digits and
// semicolons, then one of these.
inline constexpr std::array counted_finals{
    sent::cursor_up,        sent::cursor_down,     sent::cursor_right,  sent::cursor_left,
    sent::cursor_to_column, sent::cursor_position, sent::colours,       sent::erase_cells,
    sent::insert_cells,     sent::delete_cells,    sent::scroll_region, sent::delete_rows};

inline bool is_listed(std::string_view sequence) {
    if (std::find(whole_sequences.begin(), whole_sequences.end(), sequence) !=
        whole_sequences.end()) {
        return true;
    }
    if (!sequence.starts_with(sent::csi) || sequence.size() < sent::csi.size() + 1) return false;
    std::string_view parameters = sequence.substr(sent::csi.size());
    const char final = parameters.back();
    parameters.remove_suffix(1);
    const bool numbers = parameters.find_first_not_of("0123456789;") == std::string_view::npos;
    if (numbers &&
        std::find(counted_finals.begin(), counted_finals.end(), final) != counted_finals.end()) {
        return true;
    }
    // The cursor's shape given back as the terminal reported it: CSI n SP q.
    if (parameters.ends_with(sent::cursor_shape.substr(0, 1)) && final == sent::cursor_shape[1]) {
        parameters.remove_suffix(1);
        return !parameters.empty() &&
               parameters.find_first_not_of("0123456789") == std::string_view::npos;
    }
    return false;
}

// The cursor's colour given back as the terminal named it: OSC 12 ; colour BEL.
inline bool is_listed_colour(std::string_view sequence) {
    return sequence.starts_with(sent::cursor_colour) && sequence.ends_with(sent::bell) &&
           sequence.size() > sent::cursor_colour.size() + 1;
}

// The control sequences in bytes that the list does not hold, each spelt
// with ESC as "\e" and followed by a blank; empty when all are listed.
inline std::string unlisted_sequences(std::string_view bytes) {
    std::string unlisted;
    for (std::size_t at = bytes.find('\x1b'); at != std::string_view::npos;
         at = bytes.find('\x1b', at + 1)) {
        std::size_t end = at + 2;  // ESC and one byte: RI, DECSC, DECRC
        if (end > bytes.size()) {
            end = bytes.size();
        } else if (bytes[at + 1] == '[') {
            // Parameters and intermediates, then the final byte 0x40 to 0x7E.
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
            end = std::min(end + 1, bytes.size());
        } else if (bytes[at + 1] == ']' || bytes[at + 1] == 'P') {
            // To BEL or to ST (ESC \), which ends it.
            const std::size_t bel = bytes.find('\a', at);
            const std::size_t st = bytes.find("\x1b\\", at);
            end = std::min(bel == std::string_view::npos ? bytes.size() : bel + 1,
                           st == std::string_view::npos ? bytes.size() : st + 2);
        }
        const std::string_view sequence = bytes.substr(at, end - at);
        if (!is_listed(sequence) && !is_listed_colour(sequence)) {
            unlisted += "\\e" + std::string(sequence.substr(1)) + " ";
        }
        at = end - 1;
    }
    return unlisted;
}

}  // namespace kestrune
