#pragma once

#include "framework/DFileHandler.h"

// Deletes every entry a walk hands over; a failed deletion stops the walk.
class DDeleteFileHandler : public ZRVN::DFileHandler {
public:
    bool handle(const DPath& folder, const char* entryName, bool isDirectory) override;
};
