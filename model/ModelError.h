#pragma once

#include <stdexcept>

namespace Fit {

// Thrown by line-list readers and models, and by everything built on them.
struct Error : std::runtime_error { using std::runtime_error::runtime_error; };

// An input the user gave that cannot be used: a line list that cannot be
// read or holds no lines, a response with a gap, a species list with a bad
// tie, exclusions that leave too few points.
struct InputError : Error { using Error::Error; };

} // namespace Fit
