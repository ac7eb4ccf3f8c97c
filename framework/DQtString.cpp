#include "framework/DQtString.h"

#include <cstring>

QString DQtString::fromUtf8(const std::string& text) {
    return fromUtf8(text.data(), static_cast<int>(text.size()));
}

QString DQtString::fromUtf8(const char* data, int size) {
    // Only the start is looked at: Qt drops a mark there alone, and most texts begin otherwise.
    int marks = 0;
    while (size - 3 * marks >= 3 && std::memcmp(data + 3 * marks, "\xef\xbb\xbf", 3) == 0)
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(data, size);
    QString text(marks, QChar(0xFEFF));
    text += QString::fromUtf8(data + 3 * marks, size - 3 * marks);
    return text;
}
