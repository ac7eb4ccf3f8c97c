#pragma once

#include <cstddef>
#include <string>

// Conversions between UTF-8 and wchar_t text (UTF-32 here), independent of the C locale.
namespace platform {

// Converts up to the first NUL. Code points that UTF-8 cannot carry (surrogates, values past
// U+10FFFF) become U+FFFD.
void wideToUtf8(const wchar_t* text, std::size_t length, std::string& out);

// Converts up to the first NUL. Bytes that are not valid UTF-8 become U+FFFD, one per byte.
void utf8ToWide(const char* text, std::size_t length, std::wstring& out);

} // namespace platform
