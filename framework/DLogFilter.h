#pragma once

#include <string>

// A filter of the error manager: scopes whose name contains pattern, up to or from level.
struct DLogFilter {
    std::string pattern;
    int level = 0;
};
