#pragma once
// Views of strings for tests: the characters as codes or as bytes, and a wide
// copy of a text.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/CString.h"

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

} // namespace ziqtest
