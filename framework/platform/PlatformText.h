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

// Whether the C library's converter, the one other XML readers here decode with, knows the
// encoding by that name. When it does, invalidAt receives the offset of the first byte that is no
// character in it (also of a character cut short at the end), or size when every byte is one.
bool firstInvalidByte(const char* encoding, const char* bytes, std::size_t size, std::size_t& invalidAt);

} // namespace platform
