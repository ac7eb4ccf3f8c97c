#pragma once

// Whether the operator's cancel request stops the running commit script.
class DCommitCancel {
public:
    DCommitCancel() = delete;

    // A request made after the script reported success is dropped: the transaction is committed.
    static bool stopsScript(bool requested, int status);
};
