#pragma once

// Ids of the running process and thread.
namespace platform {

int processId();

// The kernel's id of the calling thread (32 bits).
unsigned long threadId();

} // namespace platform
