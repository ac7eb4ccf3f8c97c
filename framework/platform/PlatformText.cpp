/*
 * Converts wide text to and from UTF-8 by hand, and any encoding iconv knows into host-order
 * UTF-16. The hand-written directions stop at length or the first NUL, and put U+FFFD wherever
 * there is no Unicode scalar value. decodeText grows its output as iconv asks and reports where
 * decoding stopped.
 */
#include "framework/platform/PlatformText.h"

#include <cerrno>
#include <cstdint>

#include <iconv.h>

namespace platform {

namespace {

const char32_t replacementCharacter = 0xFFFD;

// Shortest UTF-8 form; for example 0xE9 gives 0xC3 0xA9.
void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

void wideToUtf8(const wchar_t* text, std::size_t length, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < length && text[i] != L'\0'; ++i) {
        // Through uint32_t, so a negative wchar_t becomes a large value and is replaced;
        // surrogates are each replaced as well.
        const std::uint32_t value = static_cast<std::uint32_t>(text[i]);
        char32_t c = static_cast<char32_t>(value);
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            c = replacementCharacter;
        }
        appendUtf8(c, out);
    }
}

void utf8ToWide(const char* text, std::size_t length, std::wstring& out) {
    out.clear();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t end = 0;
    while (end < length && bytes[end] != 0) {
        ++end;
    }
    std::size_t i = 0;
    while (i < end) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        std::size_t count = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        // C0, C1 and F5 to FF, like a stray continuation byte, leave count at 0, which makes the
        // sequence invalid.
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            c = lead & 0x07;
            minimum = 0x10000;
        }
        // A sequence cut short by the end is invalid.
        bool valid = count > 0 && i + count < end;
        for (std::size_t k = 1; valid && k <= count; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                valid = false;
            } else {
                c = (c << 6) | (next & 0x3F);
            }
        }
        // Rejects overlong forms such as E0 80 80 for U+0000.
        if (valid && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
            valid = false;
        }
        if (valid) {
            out.push_back(static_cast<wchar_t>(c));
            i += count + 1;
        } else {
            // Only the lead byte is skipped: C3 41 gives U+FFFD, then 'A'.
            out.push_back(static_cast<wchar_t>(replacementCharacter));
            ++i;
        }
    }
}

bool decodeText(const char* encoding, const char* bytes, std::size_t size, std::u16string& text,
                std::size_t& invalidAt) {
    // UTF-16 in the host's byte order, so that the units need no swapping.
    const char16_t probe = 1;
    const bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    const iconv_t converter = ::iconv_open(little ? "UTF-16LE" : "UTF-16BE", encoding);
    // False only for an unknown encoding; bad bytes still return true.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    // Most encodings take at least one byte per unit; the text grows where one takes fewer.
    text.resize(size + 16);
    std::size_t written = 0;
    char* in = const_cast<char*>(bytes);
    std::size_t left = size;
    bool valid = true;
    bool flushed = false;
    while (valid && !flushed) {
        char* to = reinterpret_cast<char*>(&text[written]);
        std::size_t room = (text.size() - written) * sizeof(char16_t);
        // Once the bytes are in, a stateful encoding may still owe its return to the initial state.
        const bool last = left == 0;
        // A null input asks iconv to write any shift back to the initial state; the loop ends only
        // after that call succeeds.
        const std::size_t converted = last ? ::iconv(converter, nullptr, nullptr, &to, &room)
                                           : ::iconv(converter, &in, &left, &to, &room);
        // Taken from to before any resize moves the buffer.
        written = static_cast<std::size_t>(reinterpret_cast<char16_t*>(to) - &text[0]);
        if (converted == static_cast<std::size_t>(-1)) {
            // E2BIG doubles the buffer and retries; EILSEQ or EINVAL stop with bytes left.
            valid = errno == E2BIG;
            if (valid)
                text.resize(text.size() * 2);
        } else {
            flushed = last;
        }
    }
    ::iconv_close(converter);
    text.resize(written);
    // With 10 bytes and 3 left, invalidAt is 7; when everything decoded, it equals size.
    invalidAt = valid ? size : size - left;
    return true;
}

} // namespace platform
