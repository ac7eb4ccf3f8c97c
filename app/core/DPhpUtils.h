#pragma once

#include <string>

class DPath;
class DScriptContext;

// The common ground of every PHP script run: looking a script up, writing its context file, and the
// one command line that starts it.
class DPhpUtils {
public:
    DPhpUtils() = delete;

    // Writes context into a fresh file named "context..." in folder; contextFile receives its path.
    // The file stays on disk.
    static bool CreateScriptContext(DPath& contextFile, DScriptContext& context, const DPath& folder);
    // The same; reason receives why the file could not be made or written, as the system says it
    // ("No space left on device"), or why the folder is refused.
    static bool CreateScriptContext(DPath& contextFile, DScriptContext& context, const DPath& folder,
                                    std::string& reason);

    // name itself when something of that name exists (a folder counts), else an empty text.
    static std::string findExistingFile(const std::string& name);

    // interpreter -f "script" -- "language" "contextPath". The "--" ends the interpreter's own options,
    // so a language that starts with "-" reaches the script as its first argument. A value that
    // cannot be quoted (a double quotation mark, or a backslash at its end) is refused.
    static bool getScriptCommandLine(std::string& command, const std::string& interpreter,
                                     const std::string& script, const std::string& language,
                                     const std::string& contextPath);
};
