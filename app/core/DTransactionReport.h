#pragma once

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

    // The report's bytes; the entries of ids are read from list.
    static bool compose(std::string& xml, int transaction, const DIngestFileList& list,
                        const std::vector<int>& ids, bool ok, bool canceled, DLogScope& log);

    // Composes the report and saves it as "transaction_report_<transaction>.xml" in reportsDir.
    static bool write(const DPath& reportsDir, int transaction, const DIngestFileList& list,
                      const std::vector<int>& ids, bool ok, bool canceled, DLogScope& log);

    // Moves counter past the highest number of a report in reportsDir, so that no transaction takes
    // a number whose report is there (one from before the context started over, or another
    // station's). False, with counter unchanged, when the folder cannot be read or no number is left.
    static bool passReports(const DPath& reportsDir, int& counter, DLogScope& log);
};
