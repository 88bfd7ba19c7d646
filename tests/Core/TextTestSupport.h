#pragma once
// Helpers for the text reader, writer, line reader, CSV and profiler list
// tests: the file tests' scratch folder, raw file access and error records,
// plus code-point views of strings.
#include <random>
#include <string>

#include "Core/Text/CString.h"
#include "FileTestSupport.h"
#include "StringTestSupport.h"

namespace ziqtext {

using ziqtest::errorLines;
using ziqtest::errorMessage;
using ziqtest::narrow;
using ziqtest::readFile;
using ziqtest::TempDir;
using ziqtest::writeFile;

// Code points of a string, whatever its width.
inline std::u32string textCodes(ziq::CString const& s)
{
    std::u32string out;
    for (int i = 0; i < s.getLength(); ++i)
        out += static_cast<char32_t>(s[i]);
    return out;
}

// Valid UTF-8 of `count` random characters of every length, the edges of
// each length among them; `codes` receives the characters. With
// `lineBreaks` line feeds and commas are mixed in; never a NUL, a carriage
// return or a surrogate.
inline std::string randomValidUTF8(std::mt19937& rng, int count, std::u32string& codes, bool lineBreaks)
{
    static constexpr char32_t edges[] = {1,      0x7F,   0x80,   0x7FF,   0x800,   0xD7FF,
                                         0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
    std::string bytes;
    codes.clear();
    for (int i = 0; i < count; ++i) {
        char32_t c = 0;
        switch (rng() % 8) {
        case 0:
            c = edges[rng() % (sizeof edges / sizeof edges[0])];
            break;
        case 1:
            c = lineBreaks ? (rng() % 2 ? U'\n' : U',') : U'x';
            break;
        case 2:
        case 3:
            c = 0x21 + rng() % 0x5E;
            break;
        case 4:
            c = 0x80 + rng() % (0x800 - 0x80);
            break;
        case 5:
            c = 0x800 + rng() % (0x10000 - 0x800 - 0x800);
            if (c >= 0xD800)
                c += 0x800;
            break;
        default:
            c = 0x10000 + rng() % (0x110000 - 0x10000);
            break;
        }
        codes += c;
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | c >> 6);
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | c >> 12);
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | c >> 18);
            bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

// The readers' UTF-8 steps as first written, transcribed plainly: a lead
// byte by its top bits, the low 6 bits of the bytes after it taken without
// a look, other bytes skipped, a form cut by the end dropped.
inline std::u32string plainUTF8Decode(std::string const& text)
{
    std::u32string out;
    auto const* p = reinterpret_cast<unsigned char const*>(text.data());
    size_t const n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned const b0 = p[i];
        size_t need = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
        if (need == 0) {
            ++i;
            continue;
        }
        if (i + need > n)
            break;
        char32_t c = need == 1 ? b0 : need == 2 ? (b0 & 0x1F) : need == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (size_t k = 1; k < need; ++k)
            c = c << 6 | (p[i + k] & 0x3F);
        out += c;
        i += need;
    }
    return out;
}

} // namespace ziqtext
