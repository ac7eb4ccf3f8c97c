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
// encoding by that name. When it does, text receives the UTF-16 of the bytes as it reads them, up
// to the first byte that is no character in it (also of a character cut short at the end), and
// invalidAt that byte's offset, or size when every byte is one.
bool decodeText(const char* encoding, const char* bytes, std::size_t size, std::u16string& text,
                std::size_t& invalidAt);

} // namespace platform
