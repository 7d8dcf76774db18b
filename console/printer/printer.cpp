#include "console/printer/printer.h"

#include <algorithm>
#include <climits>

#include "console/errors/run_error.h"
#include "console/settings/settings.h"
#include "console/text/characters.h"

namespace kestrune {

namespace {

constexpr std::uint8_t first_printable = 32;
constexpr std::uint8_t no_width_limit = 255;
// A text at least this long never fits the rest of a line that has begun.
constexpr std::size_t fit_limit = 256;

int index_of(int printer) {
    if (printer < 1 || printer > printer_count) raise_error(err_bad_file_name_or_number);
    return printer - 1;
}

// Where the counted bytes of one printer go: to the channel's connection,
// opened at the first byte, or to a message file's connection of its own.
// Either way they count in the channel's column and after_cr.
struct Route {
    Printers& printers;
    int index = 0;
    PrinterLink* own = nullptr;  // nullptr: the channel's connection
    bool binary = false;         // bytes as they are, no line ends added

    PrinterChannel& channel() const { return printers.channels[index]; }
    PrinterLink& link() const { return own != nullptr ? *own : channel().link; }
};

void open_channel(Printers& printers, int index) {
    PrinterChannel& channel = printers.channels[index];
    channel.link = open_printer_link(printers.calls, printers.targets[index]);
    channel.is_open = true;
}

void hand(const Route& route, std::uint8_t byte) {
    hand_printer_byte(route.printers.calls, route.link(), byte, route.printers.timeout_ms);
}

void count(PrinterChannel& channel, std::uint8_t byte) {
    if (byte >= first_printable) {
        // Only a binary write can pass the width; the count stops at its top.
        if (channel.column < UINT8_MAX) ++channel.column;
    } else if (byte == code_cr) {
        channel.column = 0;
    } else if (byte == code_backspace && channel.column > 0) {
        --channel.column;
    }
}

// One byte under the column and CR rules. line_end_lf marks the LF of a
// line end, which the CR before it has already brought along.
void send_counted(const Route& route, std::uint8_t byte, bool line_end_lf) {
    PrinterChannel& channel = route.channel();
    if (route.own == nullptr && !channel.is_open) open_channel(route.printers, route.index);
    count(channel, byte);
    bool brought_by_cr = line_end_lf && byte == code_lf && channel.after_cr && !route.binary;
    if (!brought_by_cr) hand(route, byte);
    channel.after_cr = false;
    if (byte == code_cr) {
        channel.after_cr = true;
        if (!route.binary) hand(route, code_lf);
    }
    // The automatic line end comes right after the last character that fits.
    if (!route.binary && byte >= first_printable && channel.width != no_width_limit &&
        channel.column >= channel.width) {
        send_counted(route, code_cr, false);
    }
}

void send_line_end(const Route& route) {
    send_counted(route, code_cr, false);
    send_counted(route, code_lf, true);
}

// A text that does not fit the rest of a begun line starts on a new one.
void fit_check(const Route& route, std::string_view text) {
    const PrinterChannel& channel = route.channel();
    if (channel.column == 0) return;
    int room = static_cast<int>(channel.width) - static_cast<int>(channel.column);
    if (text.size() >= fit_limit || static_cast<int>(text.size()) > room) send_line_end(route);
}

void send_text(const Route& route, std::string_view text) {
    for (char c : text) send_counted(route, static_cast<std::uint8_t>(c), false);
}

// Closes a channel's connection; the error its print command gives, or 0.
int close_channel(Printers& printers, int index) {
    PrinterChannel& channel = printers.channels[index];
    if (!channel.is_open) return 0;
    channel.is_open = false;
    return end_printer_link(printers.calls, channel.link, printers.timeout_ms);
}

// A message file's connection of its own. Should the write fail, or the
// program be ending, the connection is left open on the way out, as a
// channel's is after a failure: the ending closes it once the report is
// shown, and the error that ended the write is the one to report, so the
// command's status is not asked for then.
struct OwnLink {
    Printers& printers;
    PrinterLink link;

    OwnLink(Printers& owner, PrinterLink opened) : printers(owner), link(opened) {}
    OwnLink(const OwnLink&) = delete;
    OwnLink& operator=(const OwnLink&) = delete;
    ~OwnLink() {
        if (link.fd >= 0 || link.child_pid > 0) printers.failed_links.push_back(link);
    }
    int finish() { return end_printer_link(printers.calls, link, printers.timeout_ms); }
};

// The pids of the print commands still open when the printers are closed:
// those of the links a failed write left for the ending. The channels' own
// commands are ended and reaped by then (close_channel), and a pid left
// here is one the reaping of ended children must leave alone.
std::vector<int> open_commands(const Printers& printers) {
    std::vector<int> pids;
    for (const PrinterLink& link : printers.failed_links) {
        if (link.child_pid > 0) pids.push_back(link.child_pid);
    }
    return pids;
}

}  // namespace

Printers make_printers(const Settings& settings) {
    Printers printers;
    printers.targets = settings.printers;
    long long timeout_ms = static_cast<long long>(settings.printer_timeout_seconds) * 1000;
    printers.timeout_ms = static_cast<int>(std::clamp<long long>(timeout_ms, 0, INT_MAX));
    return printers;
}

void send_printer_byte(Printers& printers, int printer, std::uint8_t byte) {
    send_counted(Route{printers, index_of(printer)}, byte, false);
}

void printer_text(Printers& printers, std::string_view text) {
    Route route{printers, 0};
    fit_check(route, text);
    send_text(route, text);
}

void printer_line(Printers& printers, std::string_view text) {
    Route route{printers, 0};
    fit_check(route, text);
    send_text(route, text);
    send_line_end(route);
}

void close_printer(Printers& printers, int printer) {
    if (int error = close_channel(printers, index_of(printer)); error != 0) raise_error(error);
}

void close_printers(Printers& printers) {
    // Every printer is closed before a failed print command is reported.
    int first_error = 0;
    for (int index = 0; index < printer_count; ++index) {
        const int error = close_channel(printers, index);
        if (first_error == 0) first_error = error;
    }
    printers.calls.reap_ended_children(open_commands(printers));
    if (first_error != 0) raise_error(first_error);
}

void close_printers_quietly(Printers& printers) {
    std::vector<PrinterLink*> links;
    for (PrinterChannel& channel : printers.channels) {
        if (!channel.is_open) continue;
        channel.is_open = false;
        links.push_back(&channel.link);
    }
    for (PrinterLink& link : printers.failed_links) links.push_back(&link);
    abandon_printer_links(printers.calls, links);
    printers.failed_links.clear();
    end_leftover_processes(printers.calls);
}

void write_printer_file(Printers& printers, int printer, std::string_view text, bool binary) {
    int index = index_of(printer);
    // Room for the connection, should a failure leave it open: nothing may
    // fail while the failure is on its way out.
    printers.failed_links.reserve(printers.failed_links.size() + 1);
    OwnLink own(printers, open_printer_link(printers.calls, printers.targets[index]));
    Route route{printers, index, &own.link, binary};
    // In binary mode nothing is added but the final line end, so no line
    // end comes before the text either.
    if (!binary) fit_check(route, text);
    send_text(route, text);
    send_line_end(route);
    if (int error = own.finish(); error != 0) raise_error(error);
}

}  // namespace kestrune
