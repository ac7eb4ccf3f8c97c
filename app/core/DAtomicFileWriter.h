#pragma once

#include <QtGlobal>

#include <string>

// Saves a whole file through a temporary file in the same folder and a rename, so a failed or
// interrupted save leaves the previous file as it was. Logs nothing; false on any failure,
// including errors that show only when the data is flushed and synced.
class DAtomicFileWriter {
public:
    static bool write(const std::string& path, const std::string& data, std::string& reason);

    // Test hook: the next writes fail after this many bytes (negative: off).
    static void setFailAfterBytes(qint64 bytes);
};
