#pragma once
// Helpers for the text reader, writer, line reader, CSV and profiler list
// tests: a scratch folder, raw file access, error records as text.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/CErrorCodeInfo.h"
#include "Core/CString.h"

namespace ziqtext {

// Code points of a string, whatever its width.
inline std::u32string codes(ziq::CString const& s)
{
    std::u32string out;
    for (int i = 0; i < s.getLength(); ++i)
        out += static_cast<char32_t>(s[i]);
    return out;
}

inline std::string narrow(ziq::CString const& s)
{
    std::string out;
    for (int i = 0; i < s.getLength(); ++i)
        out += static_cast<char>(s[i]);
    return out;
}

// All lines of the record, which is released; empty for 0.
inline std::vector<std::string> errorLines(long code)
{
    std::vector<std::string> lines;
    ziq::CString text;
    if (!ziq::isError(code, text, true))
        return lines;
    std::string all = narrow(text);
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    return lines;
}

inline std::string errorMessage(long code)
{
    auto lines = errorLines(code);
    return lines.empty() ? std::string() : lines[0];
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ziqtext-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()))
            dir = buffer.data();
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    std::string path(std::string const& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

inline void writeFile(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace ziqtext
