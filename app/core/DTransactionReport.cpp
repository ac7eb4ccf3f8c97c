/*
 * Writes one XML report per transaction into the reports folder, under numbers taken by creating
 * each report's name anew. claim walks up from the counter until it can create an empty
 * "transaction_report_<n>.xml" and keeps that file open in a Claim. write composes the XML, claims
 * the number first if the Claim holds another one, and then replaces the claimed file through
 * DAtomicFileWriter, but only while the name still shows the claimed identity. After a save the
 * Claim keeps the number and the report's identity, so a second write of that transaction replaces
 * the report. prepareFolder and folderReason turn folder failures into reasons the operator can
 * read.
 */
#include "app/core/DTransactionReport.h"

#include "app/core/DAtomicFileWriter.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DStringTools.h"
#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFs.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"

#include <cerrno>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

namespace {

const char* const REPORT_PREFIX = "transaction_report_";
const char* const REPORT_SUFFIX = ".xml";

std::string reportName(int transaction) {
    return REPORT_PREFIX + std::to_string(transaction) + REPORT_SUFFIX;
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

    // Only the entries of ids are written, in the order of ids. An id that is missing from list
    // fails the whole report, so no partial report is written.
    DIngestFileList files;
    for (int id : ids) {
        DIngestFile file;
        if (!list.getFileById(file, id)) {
            log(LOG_ERROR) << "Failed to get file from list" << std::endl;
            return false;
        }
        files.addFile(file);
    }

    // Uses the classic locale so that anything the stream formats does not depend on the global
    // locale.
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
    // A stream that has failed is caught here, even when every step reported success.
    if (!composeStream(out, number, transaction, list, ids, ok, canceled, log) || !out)
        return false;
    xml = out.str();
    return true;
}

void DTransactionReport::Claim::release() {
    // A Claim without a descriptor, whether given up already or holding a saved report, keeps its
    // number and identity; this is what lets a later write replace that report.
    if (!descriptor)
        return;
    descriptor.reset();
    number = -1;
}

bool DTransactionReport::write(const DPath& reportsDir, int transaction, const DIngestFileList& list,
                               const std::vector<int>& ids, bool ok, bool canceled, Claim& claimed,
                               DLogScope& log) {
    std::ostringstream out;
    std::string number;
    // The claim is given up; its empty file stays and keeps the number from being reused.
    if (!composeStream(out, number, transaction, list, ids, ok, canceled, log)) {
        claimed.release();
        return false;
    }
    const DPath path(reportsDir.toString(), reportName(transaction));
    const std::string target = path.toString();
    std::string reason;
    bool saved = false;
    if (!out) {
        reason = "the report could not be composed";
    } else if (claimed.number != transaction) {
        claimed.release();
        int error = 0;
        platform::FileIdentity identity;
        DUniqueFd descriptor(platform::createNewFileDescriptor(target, identity, error));
        if (descriptor) {
            claimed.number = transaction;
            claimed.identity = identity;
            claimed.descriptor = std::move(descriptor);
        } else {
            reason = platform::errorText(error);
        }
    }
    // The number matches either because it was claimed earlier or because it was claimed just
    // above.
    if (claimed.number == transaction && reason.empty()) {
        // Through a temporary file beside it: a failed save leaves the claimed file as it was, and
        // only the file this program created under the name is ever replaced. While the claimed
        // file is held open, no other file can show its identity.
        const platform::FileIdentity ours = claimed.identity;
        // The check given to the writer accepts target only while the name is a regular file
        // showing the claimed identity; otherwise why becomes the reason.
        saved = DAtomicFileWriter::write(
            target, out.str(), DFileReplacement::KeepOwnMode, reason, [&target, ours](std::string& why) {
                platform::PathKind kind = platform::PathKind::Missing;
                platform::FileIdentity found;
                if (platform::entryIdentity(target, kind, found) && kind == platform::PathKind::File &&
                    found == ours)
                    return true;
                why = "the report's name no longer holds the file that took its number";
                return false;
            });
    }
    // Every failure, whether in composing, claiming or saving, ends here and gives the claim up.
    if (!saved) {
        log(LOG_ERROR) << "Failed to write context to " << target << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        claimed.release();
        return false;
    }
    // The report took the claimed file's place: it is the one a later report of the number replaces.
    claimed.descriptor.reset();
    platform::PathKind kind = platform::PathKind::Missing;
    // From here on the Claim carries the report's identity, so a later write of the same number
    // passes the identity check against this report.
    platform::entryIdentity(target, kind, claimed.identity);
    log(LOG_INFO) << "Wrote report to " << target << std::endl;
    return true;
}

bool DTransactionReport::claim(const DPath& reportsDir, int& counter, Claim& claimed, bool& exhausted,
                               std::string& reason, DLogScope& log) {
    // The outputs are reset so that values from an earlier call cannot show through.
    exhausted = false;
    reason.clear();
    claimed.release();
    bool remade = false;
    // The last number stays unused: the counter after it would overflow.
    for (int number = counter; number < std::numeric_limits<int>::max(); ++number) {
        const DPath path(reportsDir.toString(), reportName(number));
        platform::FileIdentity identity;
        int error = 0;
        DUniqueFd descriptor(platform::createNewFileDescriptor(path.toString(), identity, error));
        if (descriptor) {
            if (number != counter)
                log(LOG_INFO) << "Transaction counter moved from " << counter << " to " << number
                              << ": the reports folder holds " << reportName(counter) << std::endl;
            claimed.number = number;
            claimed.identity = identity;
            claimed.descriptor = std::move(descriptor);
            // For example, with counter 5 and names 5 and 6 already taken, creating 7 succeeds, so
            // 7 is claimed and counter becomes 8.
            counter = number + 1;
            return true;
        }
        // A folder removed while the program runs is made again, as every transaction makes sure
        // that its folders exist.
        if (platform::isNotFound(error) && !remade && !reportsDir.dirExists()) {
            // The folder is made at most once per call, so a folder that keeps vanishing ends in
            // the name error below instead of a loop.
            remade = true;
            if (!reportsDir.makeDir(true, true, error)) {
                reason = folderReason(reportsDir, error);
                log(LOG_ERROR) << "Failed to create reports directory: " << reportsDir.toString()
                               << std::endl;
                log(LOG_ERROR) << "Reason: " << reason << std::endl;
                return false;
            }
            // Together with the loop's ++, this tries the same number again in the folder just
            // made.
            --number;
            continue;
        }
        // A taken name only moves on to the next number; any other error ends the search with
        // counter unchanged.
        if (!platform::isAlreadyExisting(error)) {
            reason = platform::errorText(error);
            log(LOG_ERROR) << "Failed to claim a report number in " << reportsDir.toString() << std::endl;
            log(LOG_ERROR) << "Reason: " << reason << std::endl;
            return false;
        }
    }
    exhausted = true;
    log(LOG_ERROR) << "Transaction counter is exhausted" << std::endl;
    return false;
}

bool DTransactionReport::prepareFolder(const DPath& reportsDir, std::string& reason, DLogScope& log) {
    reason.clear();
    int error = 0;
    // A folder that had to be made here is not also tested for writing.
    if (!reportsDir.dirExists()) {
        if (reportsDir.makeDir(true, true, error))
            return true;
        reason = folderReason(reportsDir, error);
        log(LOG_ERROR) << "Failed to create reports directory: " << reportsDir.toString() << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        return false;
    }
    // Told now, as a file in its place is, not only when the first transaction takes its number.
    if (platform::folderWritable(reportsDir.toString(), error))
        return true;
    reason = platform::errorText(error);
    log(LOG_ERROR) << "Reports directory cannot be written: " << reportsDir.toString() << std::endl;
    log(LOG_ERROR) << "Reason: " << reason << std::endl;
    return false;
}

std::string DTransactionReport::folderReason(const DPath& folder, int error) {
    std::string name = folder.toString();
    // Trailing separators are stripped so that pathKind examines the folder's own entry rather
    // than looking through it; the size check keeps a lone root separator intact.
    while (name.size() > 1 && name.back() == DPath::separator().back())
        name.pop_back();
    // The name is taken (EEXIST) by a link that is not followed, and following it finds nothing.
    if (error == EEXIST && platform::pathKind(name, false) == platform::PathKind::Link &&
        platform::pathKind(name, true) == platform::PathKind::Missing)
        return "is a link that leads nowhere";
    std::string reason = platform::errorText(error);
    // Never empty: an empty reason would pass for a folder that is there.
    return reason.empty() ? std::string("not a folder") : reason;
}
