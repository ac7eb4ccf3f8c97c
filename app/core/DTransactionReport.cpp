#include "app/core/DTransactionReport.h"

#include "app/core/DAtomicFileWriter.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DStringTools.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"

#include <limits>
#include <locale>
#include <sstream>

namespace {

const char* const REPORT_PREFIX = "transaction_report_";
const char* const REPORT_SUFFIX = ".xml";

// The number a report's file name gives, leading zeros and all; false for any other name and for
// a number beyond the counter's range.
bool reportNumber(const std::string& name, int& number) {
    const std::string prefix = REPORT_PREFIX;
    const std::string suffix = REPORT_SUFFIX;
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    long long value = 0;
    for (std::string::size_type i = prefix.size(); i < name.size() - suffix.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        value = value * 10 + (name[i] - '0');
        if (value > std::numeric_limits<int>::max())
            return false;
    }
    number = static_cast<int>(value);
    return true;
}

// The report into out; number receives the transaction's number as text. A stream that fails
// here shows as a failed write.
bool composeStream(std::ostringstream& out, std::string& number, int transaction, const DIngestFileList& list,
                   const std::vector<int>& ids, bool ok, bool canceled, DLogScope& log) {
    if (!DStringTools::toString(transaction, number, 10)) {
        log(LOG_ERROR) << "Failed to convert transaction to string" << std::endl;
        return false;
    }
    const char* const status = ok ? "OK" : "FAILURE";
    const char* const wasCanceled = canceled ? "TRUE" : "FALSE";

    DIngestFileList files;
    for (int id : ids) {
        DIngestFile file;
        if (!list.getFileById(file, id)) {
            log(LOG_ERROR) << "Failed to get file from list" << std::endl;
            return false;
        }
        files.addFile(file);
    }

    out.imbue(std::locale::classic());
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        << "<transaction id=\"" << number << "\">\n"
        << " <wasCanceled>" << wasCanceled << "</wasCanceled>\n"
        << " <commitStatus>" << status << "</commitStatus>\n";
    if (!files.write(out, false)) {
        log(LOG_ERROR) << "Failed to write file list" << std::endl;
        return false;
    }
    out << "</transaction>\n";
    return true;
}

} // namespace

bool DTransactionReport::compose(std::string& xml, int transaction, const DIngestFileList& list,
                                 const std::vector<int>& ids, bool ok, bool canceled, DLogScope& log) {
    std::ostringstream out;
    std::string number;
    if (!composeStream(out, number, transaction, list, ids, ok, canceled, log) || !out)
        return false;
    xml = out.str();
    return true;
}

bool DTransactionReport::write(const DPath& reportsDir, int transaction, const DIngestFileList& list,
                               const std::vector<int>& ids, bool ok, bool canceled, DLogScope& log) {
    std::ostringstream out;
    std::string number;
    if (!composeStream(out, number, transaction, list, ids, ok, canceled, log))
        return false;
    const DPath path(reportsDir.toString(), REPORT_PREFIX + number + REPORT_SUFFIX);
    // Through a temporary file beside it: a failed write leaves no empty or partial report.
    std::string reason;
    if (!out || !DAtomicFileWriter::write(path.toString(), out.str(), reason)) {
        log(LOG_ERROR) << "Failed to write context to " << path.toString() << std::endl;
        return false;
    }
    log(LOG_INFO) << "Wrote report to " << path.toString() << std::endl;
    return true;
}

bool DTransactionReport::passReports(const DPath& reportsDir, int& counter, DLogScope& log) {
    std::vector<std::string> names;
    if (!reportsDir.scanDir(std::string(REPORT_PREFIX) + "*" + REPORT_SUFFIX, names, false, false, true, true,
                            false)) {
        log(LOG_ERROR) << "Failed to read reports folder: " << reportsDir.toString() << std::endl;
        return false;
    }
    int highest = -1;
    std::string highestName;
    for (const std::string& name : names) {
        int number = 0;
        if (reportNumber(name, number) && number > highest) {
            highest = number;
            highestName = name;
        }
    }
    if (highest < counter)
        return true;
    if (highest == std::numeric_limits<int>::max()) {
        log(LOG_ERROR) << "Transaction counter is exhausted" << std::endl;
        return false;
    }
    log(LOG_INFO) << "Transaction counter moved from " << counter << " to " << highest + 1
                  << ": the reports folder holds " << highestName << std::endl;
    counter = highest + 1;
    return true;
}
