#include "app/core/DPhpUtils.h"

#include "app/core/DTransactionFolder.h"
#include "framework/DFileSystemTools.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DScriptContext.h"
#include "framework/platform/DPrivateDir.h"
#include "framework/platform/DUniqueFd.h"
#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFs.h"

#include <sstream>

namespace {

// Quoted values are split by the command-line rules of the runner: a quotation mark inside, or a
// backslash just before the closing one, would change where the argument ends.
bool isQuotable(const std::string& value) {
    return value.find('"') == std::string::npos && (value.empty() || value.back() != '\\');
}

} // namespace

bool DPhpUtils::CreateScriptContext(DPath& contextFile, DScriptContext& context, const DPath& folder) {
    std::string reason;
    return CreateScriptContext(contextFile, context, folder, reason);
}

bool DPhpUtils::CreateScriptContext(DPath& contextFile, DScriptContext& context, const DPath& folder,
                                    std::string& reason) {
    DLogScope log("DPhpUtils::CreateScriptContext");
    reason.clear();
    // Every script's context goes through the check the commit makes: a folder that another user
    // made, or a link, is not written into.
    if (!DPrivateDir::check(folder.toString(), reason)) {
        log(LOG_ERROR) << "Failed to create temp file for context" << std::endl;
        log(LOG_ERROR) << "Reason: " << folder.toString() << " " << reason << std::endl;
        return false;
    }
    std::ostringstream text;
    context.write(text);
    const std::string bytes = text.str();
    // Written through the descriptor that made the file, so that a full disk is told as the system
    // tells it.
    std::string created;
    int error = 0;
    DUniqueFd fd(
        platform::createTempFileDescriptor(folder.dir + DTransactionFolder::contextPrefix(), created, error));
    if (!fd) {
        reason = platform::errorText(error);
        log(LOG_ERROR) << "Failed to create temp file for context" << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        return false;
    }
    // A close can be where a delayed write error shows (a network folder): that context is cut short too.
    bool written = platform::writeFully(fd.get(), bytes.data(), bytes.size(), error);
    if (written)
        written = fd.close(error);
    fd.reset();
    if (!written) {
        reason = platform::errorText(error);
        log(LOG_ERROR) << "Failed to write context" << std::endl;
        log(LOG_ERROR) << "Reason: " << reason << std::endl;
        // A context cut short is of no use to any script.
        int ignored = 0;
        platform::removeFile(created, ignored);
        return false;
    }
    return contextFile.setPath(created);
}

std::string DPhpUtils::findExistingFile(const std::string& name) {
    const DPath path(name);
    if (path.valid && DFileSystemTools::isExistingPath(path.toString()))
        return name;
    return std::string();
}

bool DPhpUtils::getScriptCommandLine(std::string& command, const std::string& interpreter,
                                     const std::string& script, const std::string& language,
                                     const std::string& contextPath) {
    DLogScope log("DPhpUtils::getScriptCommandLine");
    for (const std::string* value : {&script, &language, &contextPath}) {
        if (!isQuotable(*value)) {
            log(LOG_ERROR) << "Script argument cannot be quoted: " << *value << std::endl;
            return false;
        }
    }
    command = interpreter + " -f \"" + script + "\" -- \"" + language + "\" \"" + contextPath + "\"";
    return true;
}
