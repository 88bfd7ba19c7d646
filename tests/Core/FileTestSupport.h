#pragma once
// Helpers for the file, resource and data-set tests: a scratch folder, raw
// file access beside the classes under test, and error records as text.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace ziqtest {

inline std::string toStd(const ziq::CString& text)
{
    auto bytes = text.convertToUTF8();
    return std::string(reinterpret_cast<const char*>(bytes.data));
}

// Releases the record; returns its lines (message first, then the
// call-chain lines). No lines for 0.
inline std::vector<std::string> errorLines(long code)
{
    std::vector<std::string> lines;
    ziq::CString text;
    if (!ziq::isError(code, text, true))
        return lines;
    std::string all = toStd(text);
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    return lines;
}

// The message line of the record, which is released; "" for 0.
inline std::string errorMessage(long code)
{
    auto lines = errorLines(code);
    return lines.empty() ? std::string() : lines[0];
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ziqfiles-XXXXXX").string();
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
    std::string path(const std::string& name) const { return dir + "/" + name; }
    const std::string& root() const { return dir; }
    // Everything in the folder, names only.
    std::vector<std::string> list() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string dir;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace ziqtest
