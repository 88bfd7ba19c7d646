#pragma once
// Views of strings for tests: the characters as codes or as bytes, and a wide
// copy of a text.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Text/CString.h"

namespace ziqtest {

inline ziq::CString wideOf(char const* text)
{
    ziq::CString s(text);
    s.forceWideCharNoCheck();
    return s;
}

inline std::vector<uint32_t> codes(ziq::CString const& s)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < s.getLength(); ++i)
        out.push_back(s[i]);
    return out;
}

// Each character's low byte.
inline std::string narrow(ziq::CString const& s)
{
    std::string out;
    for (int i = 0; i < s.getLength(); ++i)
        out += static_cast<char>(s[i]);
    return out;
}

// A string decoded from UTF-8 bytes.
inline ziq::CString fromUTF8(std::string const& text)
{
    ziq::CString out;
    out.assignUTF8(reinterpret_cast<unsigned char const*>(text.data()), int(text.size()));
    return out;
}

// The string's UTF-8 bytes.
inline std::string toUTF8(ziq::CString const& text)
{
    auto const bytes = text.convertToUTF8();
    return std::string(reinterpret_cast<char const*>(bytes.getData()), size_t(bytes.getSize() - 1));
}

} // namespace ziqtest
