// Everything line entry offers the rest of the program, one header per job:
//   console_record.h   the Console record and the seam to the operating system
//   line_entry.h       input_line and the BreakRequest it leaves with
//   pauses.h           pause_seconds on the PC timer
//   key_reading.h      read_keys and wait_key
//   standard_output.h  write_standard_output
#pragma once

#include "console/line_entry/console_record.h"
#include "console/line_entry/key_reading.h"
#include "console/line_entry/line_entry.h"
#include "console/line_entry/pauses.h"
#include "console/line_entry/standard_output.h"
