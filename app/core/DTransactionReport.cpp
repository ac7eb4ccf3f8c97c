#include "app/core/DTransactionReport.h"

#include "app/core/DAtomicFileWriter.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DStringTools.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"

#include <locale>
#include <sstream>

namespace {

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
    const DPath path(reportsDir.toString(), "transaction_report_" + number + ".xml");
    // Through a temporary file beside it: a failed write leaves no empty or partial report.
    std::string reason;
    if (!out || !DAtomicFileWriter::write(path.toString(), out.str(), reason)) {
        log(LOG_ERROR) << "Failed to write context to " << path.toString() << std::endl;
        return false;
    }
    log(LOG_INFO) << "Wrote report to " << path.toString() << std::endl;
    return true;
}
