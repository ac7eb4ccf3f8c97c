#pragma once

namespace ZRVN {

// Status of the running transaction, set by the commit script's output.
enum DCommitStatus { COMMIT_STATUS_NONE = 0, COMMIT_STATUS_FAILED = 1, COMMIT_STATUS_SUCCEEDED = 2 };

} // namespace ZRVN
