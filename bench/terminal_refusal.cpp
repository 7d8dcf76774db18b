/*
 * Runs the program once with TERM=dumb and hands back its output and exit status, or only an error
 * if it does not exit in time.
 */
#include "bench/terminal_refusal.h"

#include "bench/pty_child.h"

namespace kestrune::bench {

RefusalFigures measure_refusal(const std::string& kestrune) {
    RefusalFigures figures;
    PtyChild child({kestrune}, "", "dumb");
    if (!child.wait_for_exit(6000)) {
        figures.error = "kestrune ran on with TERM=dumb";
        return figures;
    }
    figures.written = child.output();
    figures.status = child.exit_status();
    return figures;
}

}  // namespace kestrune::bench
