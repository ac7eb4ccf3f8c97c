#pragma once

// Header-only: UTF-8 characters of two, three and four bytes cut in two, the first bytes apart from
// the last, for documents in which something stands between them.

#include <QByteArray>

namespace CutCharacters {

struct Cut {
    const char* name;
    QByteArray lead;
    QByteArray rest;
};

inline const Cut cuts[] = {
    {"1 of 2", "\xc3", "\xa9"}, {"2 of 3", "\xe2\x82", "\xac"}, {"3 of 4", "\xf0\x9f\x98", "\x80"}};

} // namespace CutCharacters
