#pragma once

#include <ctime>

namespace ZARN::Platform {

/// The date and time now, in the user's zone. Any thread may ask.
std::tm LocalTime();

}  // namespace ZARN::Platform
