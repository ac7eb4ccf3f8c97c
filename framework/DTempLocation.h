#pragma once

#include <QString>

#include <string>

// The system's temporary folder and the names the program makes there by default. The folder is
// shared by every account, so a default name carries the user id.
class DTempLocation {
public:
    DTempLocation() = delete;

    // Qt's writable temporary location; /tmp when Qt reports none (TMPDIR naming a missing folder).
    static QString folder();

    // name, "-" and the user id: "daxo_ingest" becomes "daxo_ingest-1000".
    static std::string ownName(const std::string& name);
};
