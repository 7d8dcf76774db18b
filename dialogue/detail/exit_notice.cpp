/*
 * Holds the closing text and prints it from where the cursor stands, without clearing the screen
 * or ending the program; the menu and the scramble dialogue call end_program themselves
 * afterwards.
 */
#include "dialogue/detail/exit_notice.h"

#include "console/screen/screen.h"

namespace kestrune {

// Line 13 holds two columns and is written in two steps, as the others are
// not: its text without a line end, then the line end alone.
constexpr std::size_t two_step_line = 12;

// The extern declaration in the header gives this const array external linkage. Its size is fixed
// there too: an extra string fails to compile, while a missing one would leave an empty view that
// prints as a blank line.
const std::array<std::string_view, exit_notice_lines> exit_notice = {{
    " THANK YOU FOR USING KESTRUNE. YOUR MESSAGES ARE SAFE WITH THIS EDITION",
    "ONLY A COPY OF THE SAME EDITION CAN READ WHAT YOU SENT",
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>",
    ">>       KESTRUNE MESSAGE SCRAMBLER - VERSION 7.4 - CLOSING NOTICE        >>",
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>",
    "KEEP THE ACCESS WORD TO YOURSELF AND THE MESSAGE FILES IN A SAFE PLACE.  ALL",
    "COPIES THAT EXCHANGE MESSAGES MUST CARRY THE SAME CODE TABLE  >>>>>>>>>>>>>>",
    "TO READ A MESSAGE, CHOOSE 2  >  AT THE MENU - THEN",
    "                             >  ENTER ITS",
    "                             >  FILE OR TYPE IT IN. ",
    " SCRAMBLED TEXT MAY BE PRINTED AND KEPT AS A FILE....  ",
    "  A SAVED FILE READS BACK ON EVERY COPY OF THIS EDITION.......  ",
    " >> SCRAMBLE A SENTENCE .......<<   CHOOSE 1 AT THE MENU ........ ",
    " >> UNSCRAMBLE A MESSAGE ..<<<<<<   CHOOSE 2 AT MENU",
    " >> LEAVE THE PROGRAM ........<<   ",
    "++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++",
    " KESTRUNE WORKS - THE MESSAGE SCRAMBLER FOR THE OFFICE DESK. ",
}};

void show_exit_notice(Program& program) {
    ScreenState& screen = program.console.screen;
    for (std::size_t i = 0; i < exit_notice.size(); ++i) {
        // The index counts from 0, so 12 is the string about choosing 1; print_text leaves the
        // line open and the empty print_line then ends it once.
        if (i == two_step_line) {
            print_text(screen, exit_notice[i]);
            print_line(screen, "");
        } else {
            print_line(screen, exit_notice[i]);
        }
    }
}

}  // namespace kestrune
