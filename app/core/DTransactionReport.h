#pragma once

#include "framework/platform/DUniqueFd.h"
#include "framework/platform/PlatformFs.h"

#include <string>
#include <vector>

class DIngestFileList;
class DLogScope;
class DPath;

// The report written after every transaction: its number, whether it was canceled, the script's
// verdict and the transaction's entries as they stood. Lines are logged in log, the caller's scope.
class DTransactionReport {
public:
    DTransactionReport() = delete;

    // A number taken in the reports folder: the empty file that was created under its report's name.
    // Until the report takes its place the file stays open, so that its inode number cannot go to a
    // file put under the name meanwhile: the name holds the claimed file exactly when it shows its
    // identity. Afterwards the identity is the report's, and nothing is held.
    struct Claim {
        Claim() = default;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        // A claim still held is given up: its file stays, empty, and keeps the number from others.
        void release();

        int number = -1;
        platform::FileIdentity identity;
        DUniqueFd descriptor;
    };

    // The report's bytes; the entries of ids are read from list.
    static bool compose(std::string& xml, int transaction, const DIngestFileList& list,
                        const std::vector<int>& ids, bool ok, bool canceled, DLogScope& log);

    // Composes the report and saves it as "transaction_report_<transaction>.xml" in reportsDir, in
    // place of the empty file of claimed; a number not claimed yet is claimed first, and only a free
    // name can be. Nothing but that claimed file is ever replaced; a failed save leaves it as it was
    // and gives the claim up.
    static bool write(const DPath& reportsDir, int transaction, const DIngestFileList& list,
                      const std::vector<int>& ids, bool ok, bool canceled, Claim& claimed, DLogScope& log);

    // Takes the first number from counter up whose report name is free, by creating that name empty
    // and exclusively: of programs that share the folder only one can take a number, and a name that
    // is there (another station's report, a stray copy) costs only its own number. counter then
    // follows the number taken. False with counter unchanged when the folder refuses (reason: the
    // system's), and when no number is left below the counter's end (exhausted).
    static bool claim(const DPath& reportsDir, int& counter, Claim& claimed, bool& exhausted,
                      std::string& reason, DLogScope& log);

    // Makes the reports folder when it is missing; one that is there must take new names. False
    // with reason, in the words the operator is shown, when it cannot be made or written.
    static bool prepareFolder(const DPath& reportsDir, std::string& reason, DLogScope& log);

    // Why a folder of ours (the reports folder, the user-data folder) could not be made (error: the
    // system's): its own text, or, for a link in the folder's place that leads nowhere, "is a link
    // that leads nowhere" where the system says only that the name is taken.
    static std::string folderReason(const DPath& folder, int error);
};
