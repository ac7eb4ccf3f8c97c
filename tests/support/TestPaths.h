#pragma once

// Folders known at build time, for fixtures and helper programs.
namespace TestPaths {
inline const char* sourceDir() {
    return DAXO_SOURCE_DIR;
}
inline const char* dataDir() {
    return DAXO_TEST_DATA_DIR;
}
inline const char* binaryDir() {
    return DAXO_BINARY_DIR;
}
} // namespace TestPaths
