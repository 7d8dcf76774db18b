// The number of the RunError that an action raises: 0 when it raises none.
#pragma once

#include <utility>

#include "console/errors/run_error.h"

namespace kestrune::testing {

template <typename Action>
int error_number_of(Action&& action) {
    try {
        std::forward<Action>(action)();
    } catch (const RunError& error) {
        return error.number;
    }
    return 0;
}

}  // namespace kestrune::testing
