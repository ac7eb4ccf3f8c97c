#pragma once

#include <string>

namespace platform {

// The system's text for an errno value, safe to call from any thread; false when there is none.
bool errorText(int errorNumber, std::string& out);
// The same as a value, empty when there is none.
std::string errorText(int errorNumber);

} // namespace platform
