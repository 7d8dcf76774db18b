// What a failure that the host reports means to the user: the same errno
// value means different things at different steps of a message-file
// operation, so the error is looked up by errno and step.
#pragma once

#include <source_location>

namespace kestrune {

// What was being done when the host reported a failure.
enum class Step {
    open_for_reading,
    open_for_writing,  // opening an existing file, creating the temporary one, renaming it
    write_data,        // write, fsync and close of output
    read_data,         // read, fstat and close of input
};

// The error number for errno value code (> 0) at the step.
int error_for(Step step, int code);

[[noreturn]] void raise_for(Step step, int code,
                            std::source_location where = std::source_location::current());

}  // namespace kestrune
