#include "app/core/DPhpUtils.h"

#include "app/core/DTransactionFolder.h"
#include "framework/DFileSystemTools.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DScriptContext.h"
#include "framework/platform/DPrivateDir.h"

#include <memory>
#include <ostream>

namespace {

// Quoted values are split by the command-line rules of the runner: a quotation mark inside, or a
// backslash just before the closing one, would change where the argument ends.
bool isQuotable(const std::string& value) {
    return value.find('"') == std::string::npos && (value.empty() || value.back() != '\\');
}

} // namespace

bool DPhpUtils::CreateScriptContext(DPath& contextFile, DScriptContext& context, const DPath& folder) {
    DLogScope log("DPhpUtils::CreateScriptContext");
    // Every script's context goes through the check the commit makes: a folder that another user
    // made, or a link, is not written into.
    std::string reason;
    if (!DPrivateDir::check(folder.toString(), reason)) {
        log(LOG_ERROR) << "Failed to create temp file for context" << std::endl;
        log(LOG_ERROR) << "Reason: " << folder.toString() << " " << reason << std::endl;
        return false;
    }
    std::unique_ptr<std::ostream> out;
    if (!contextFile.getTempFilename(folder, DTransactionFolder::contextPrefix(), out)) {
        log(LOG_ERROR) << "Failed to create temp file for context" << std::endl;
        return false;
    }
    if (!context.write(*out)) {
        log(LOG_ERROR) << "Failed to write context" << std::endl;
        return false;
    }
    return true;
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
