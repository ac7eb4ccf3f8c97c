/*
 * Decides whether a cancel request stops the script: only before success.
 */
#include "app/core/DCommitCancel.h"

#include "app/core/DCommitStatus.h"

bool DCommitCancel::stopsScript(bool requested, int status) {
    return requested && status != ZRVN::COMMIT_STATUS_SUCCEEDED;
}
