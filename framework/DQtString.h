#pragma once

#include <QString>

#include <string>

// UTF-8 of ours (stored values, names, file names, template texts) as a Qt string. Qt's own
// conversion takes leading EF BB BF bytes for a byte order mark and drops them; in our texts they
// are the character U+FEFF, and a text shown, edited and stored again must keep it. Paths and the
// system's reasons that a box or widget shows come through here too: local 8-bit is UTF-8 on this
// platform, and bytes that are no UTF-8 become U+FFFD as Qt's local conversion makes them.
class DQtString {
public:
    DQtString() = delete;

    static QString fromUtf8(const std::string& text);
    static QString fromUtf8(const char* data, int size);
};
