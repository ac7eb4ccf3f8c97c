#pragma once

// Ids of the running process, thread and user.
namespace platform {

int processId();

// The kernel's id of the calling thread (32 bits).
unsigned long threadId();

// The effective user id: the owner that our private folders must have.
unsigned long userId();

} // namespace platform
