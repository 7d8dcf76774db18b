// The line printers 1 to 3. Each byte is handed to the device at once, one
// write per byte; the channel counts the column, ends a line after the 80th
// printable character and sends every CR as 13 10. A printer is a setting of
// the installation: the path of a character device, or "|command" for a
// print service that takes the bytes on its standard input.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/printer/printer_calls.h"
#include "console/printer/printer_device.h"
#include "console/settings/settings.h"

namespace kestrune {

struct PrinterChannel {
    bool is_open = false;
    std::uint8_t width = 80;
    std::uint8_t column = 0;
    bool after_cr = false;
    // The open connection: the device, or the print command's standard
    // input and the command.
    PrinterLink link;
};

struct Printers {
    std::array<PrinterChannel, printer_count> channels;
    std::array<std::string, printer_count> targets;  // printer1..3 settings; "" unset
    int timeout_ms = 30000;
    // The connections of LPT1: to LPT3: that a failure, or a termination,
    // left open in the middle of a write: as a channel's connection, each
    // stays open until the ending closes it, after the report.
    std::vector<PrinterLink> failed_links;
    PrinterCalls calls = system_printer_calls();  // every device call goes through these
};

// The printers as the settings name them.
Printers make_printers(const Settings& settings);

// Sends one byte to printer 1..3 under the column and CR rules, opening the
// device at the first byte.
void send_printer_byte(Printers& printers, int printer, std::uint8_t byte);
// Printer 1: the fit check, then the characters, without a line end.
void printer_text(Printers& printers, std::string_view text);
// Printer 1: as printer_text, then the line end 13 10.
void printer_line(Printers& printers, std::string_view text);
// Closes printer 1..3 if open (clears is_open only; the counters stay).
// A print command has printer_timeout to finish its job; it is ended past
// that (end_printer_link), and its failure is raised: 24 "Device timeout"
// when it had to be ended, 68 "Device unavailable" when it failed.
void close_printer(Printers& printers, int printer);
// Closes all three, then reaps what print commands left behind and has
// ended since (a job they ran in the background), so that no zombie is
// kept past the end of a pass. The first failure in printer order is
// raised once all are closed.
void close_printers(Printers& printers);
// The same at an ending: nothing is raised, since the ending must complete,
// and every print command still open, a channel's or a message file's,
// gets one short grace (ending_grace_ms) to finish before it is told to
// end, however long the printer timeout. Then every process a print
// command left behind is ended too (end_leftover_processes).
void close_printers_quietly(Printers& printers);
// A message file named LPT1: to LPT3:: a connection of its own, opened at
// once, the text and the line end 13 10, then closed; it shares the printer's
// column. binary: bytes unchanged, no automatic line end, no LF after a CR,
// only the final 13 10 added.
void write_printer_file(Printers& printers, int printer, std::string_view text, bool binary);

}  // namespace kestrune
