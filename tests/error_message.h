#pragma once

#include <string>

#include "model_error.h"

namespace netrel {

// The message of the ModelError that `action` throws, the one thing a user
// is shown of a refusal; empty when it throws nothing. Any other exception
// goes on, to fail the test.
template <typename Action>
std::string error_message(Action&& action) {
    try {
        action();
    } catch (const ModelError& error) {
        return error.what();
    }
    return {};
}

}  // namespace netrel
