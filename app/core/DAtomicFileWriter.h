#pragma once

#include "framework/platform/DFileReplacement.h"

#include <QtGlobal>

#include <functional>
#include <string>

// Saves a whole file through a temporary file in the same folder and a rename, so a failed or
// interrupted save leaves the previous file as it was. A link at the name is followed only when it is
// the user's own in a folder nobody else may write into; any other is replaced, never written
// through, and so is a file with a second name (a hard link). A new file has mode 0600; a file of the
// user's alone keeps its mode, unless the rule keeps it private where others may write into the folder.
// Logs nothing; false on any failure, including errors that show only when the data is synced.
class DAtomicFileWriter {
public:
    using ModeRule = DFileReplacement::ModeRule;

    static bool write(const std::string& path, const std::string& data, ModeRule rule, std::string& reason);
    // The same; beforeReplace is asked last, when only the rename is left, and a false answer (with
    // its reason) leaves the file at the path as it was.
    static bool write(const std::string& path, const std::string& data, ModeRule rule, std::string& reason,
                      const std::function<bool(std::string& reason)>& beforeReplace);

    // Test hook: the next writes fail after this many bytes (negative: off).
    static void setFailAfterBytes(qint64 bytes);
};
