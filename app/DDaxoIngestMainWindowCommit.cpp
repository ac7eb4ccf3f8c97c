// Commit run and transaction execution. Placeholders until the commit is built: nothing here pretends
// to commit anything.
#include "app/DDaxoIngestMainWindow.h"

#include "framework/DLogScope.h"

namespace ZRVN {

// Only logs, at info level, that commit is not available; no transaction is started and the
// operator is shown nothing.
void DDaxoIngestMainWindow::commitButtonPressed() {
    DLogScope log("DDaxoIngestMainWindow::commitButtonPressed");
    log(LOG_INFO) << "Commit is not available yet" << std::endl;
}

void DDaxoIngestMainWindow::commitCanceled() {
    // Goes through setCommitCanceled, so the request lands in the same atomic flag as every other
    // setting of it.
    setCommitCanceled(true);
}

bool DDaxoIngestMainWindow::commit(bool* canceled, QString& error, std::vector<int> ids, bool withPackage) {
    (void)canceled;
    (void)ids;
    (void)withPackage;
    // Every call fails with this reason in error; canceled, ids and withPackage are not read.
    error = QStringLiteral("Commit is not available");
    return false;
}

bool DDaxoIngestMainWindow::createTempDir(DPath& folder, int transaction) {
    (void)folder;
    (void)transaction;
    return false;
}

void DDaxoIngestMainWindow::setCommitStatus(int status) {
    commitStatus = status;
}

void DDaxoIngestMainWindow::setCommitMessage(const std::string& message) {
    commitMessage = message;
}

void DDaxoIngestMainWindow::setCommitCanceled(bool canceled) {
    // An atomic store, so the flag can be set from one thread while another reads it.
    commitCanceledFlag.store(canceled);
}

std::string DDaxoIngestMainWindow::getPhpExecutable() const {
    // A relative path: where it leads depends on the working directory it is resolved from.
    return "php/php";
}

bool DDaxoIngestMainWindow::updateProgress(const std::string& line, void* user) {
    (void)line;
    (void)user;
    return true;
}

bool DDaxoIngestMainWindow::cancelExecution(void* user) {
    (void)user;
    return false;
}

bool DDaxoIngestMainWindow::writeTransactionReport(int transaction, const std::vector<int>& ids, bool ok,
                                                   bool canceled) {
    (void)transaction;
    (void)ids;
    (void)ok;
    (void)canceled;
    return false;
}

} // namespace ZRVN
