#pragma once
// Helpers for the text reader, writer, line reader, CSV and profiler list
// tests: the file tests' scratch folder, raw file access and error records,
// plus code-point views of strings.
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

} // namespace ziqtext
