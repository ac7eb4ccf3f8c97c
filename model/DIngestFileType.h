#pragma once

// Kind of a file-list entry; stored as a plain int, any other value counts as unknown.
enum DIngestFileType {
    FILE_TYPE_UNKNOWN = 0,
    FILE_TYPE_FILE = 1,
    FILE_TYPE_DIRECTORY = 2,
};
