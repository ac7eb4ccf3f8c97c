/*
 * Names the entries the program makes in the temporary directory, recognises those names again for
 * the clean-up, and tests whether the temporary directory overlaps another folder. path builds
 * tempDir plus "transaction_" and the decimal number. isOwnName accepts only names of the two
 * shapes this file defines. overlaps compares resolved paths as text prefixes.
 */
#include "app/core/DTransactionFolder.h"

#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DStringTools.h"
#include "framework/platform/PlatformFs.h"

#include <string>

namespace {

const char* const FolderPrefix = "transaction_";
const char* const ContextPrefix = "context";
// The unique ending that the temporary file name adds: six letters or digits.
const std::string::size_type ContextEndingLength = 6;

bool isAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An empty tail counts as accepted, so a caller must check the length before relying on the
// result.
bool hasOnly(const std::string& text, std::string::size_type from, bool (*accepted)(char)) {
    for (std::string::size_type i = from; i < text.size(); ++i) {
        if (!accepted(text[i]))
            return false;
    }
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// a lies in b, or is b, both resolved and ending with a separator.
bool within(const std::string& a, const std::string& b) {
    return a.compare(0, b.size(), b) == 0;
}

} // namespace

bool DTransactionFolder::path(DPath& folder, const DPath& tempDir, int transaction, DLogScope& log) {
    std::string name;
    return path(folder, name, tempDir, transaction, log);
}

bool DTransactionFolder::path(DPath& folder, std::string& nameOut, const DPath& tempDir, int transaction,
                              DLogScope& log) {
    std::string number;
    if (!DStringTools::toString(transaction, number, 10)) {
        log(LOG_ERROR) << "Failed to convert transaction number to int" << std::endl;
        return false;
    }
    DPath candidate(tempDir);
    const std::string name = FolderPrefix + number;
    if (!candidate.addDir(name)) {
        log(LOG_ERROR) << "Failed to append dir '" << name << "' to path '" << tempDir.toString() << "'"
                       << std::endl;
        return false;
    }
    // The outputs change only after every step has succeeded; on failure the caller's values stay
    // as they were.
    folder = candidate;
    nameOut = name;
    return true;
}

const char* DTransactionFolder::contextPrefix() {
    return ContextPrefix;
}

bool DTransactionFolder::isOwnName(const std::string& name) {
    const std::string folder(FolderPrefix);
    // At least one character must follow the prefix: "transaction_12" passes, while "transaction_"
    // and "transaction_1a" do not.
    if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0)
        return hasOnly(name, folder.size(), isDigit);
    const std::string context(ContextPrefix);
    // The name must have exactly six characters after the prefix: "contextA1b2C3" passes,
    // "contextA1b2C" does not.
    if (name.size() == context.size() + ContextEndingLength && name.compare(0, context.size(), context) == 0)
        return hasOnly(name, context.size(), isAlphanumeric);
    return false;
}

bool DTransactionFolder::overlaps(const DPath& tempDir, const DPath& folder, bool insideAllowed) {
    std::string temp = platform::resolvedPath(tempDir.dir);
    std::string other = platform::resolvedPath(folder.dir);
    // Both paths end in a separator so that the prefix test respects folder boundaries; without it
    // "/t/ab" would count as lying inside "/t/a".
    DPath::appendSeparator(temp);
    DPath::appendSeparator(other);
    // For example, temp "/w/tmp/" against the working folder "/w/" with insideAllowed true gives
    // false, while the same "/w/" as the data folder, with insideAllowed false, gives true.
    return within(other, temp) || (!insideAllowed && within(temp, other));
}
