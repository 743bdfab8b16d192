#pragma once

#include <stdexcept>

namespace Fit {

// Thrown by line-list readers and models, and by everything built on them.
struct Error : std::runtime_error { using std::runtime_error::runtime_error; };

} // namespace Fit
