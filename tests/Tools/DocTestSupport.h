#pragma once
// Sample documents for the document compiler's tests.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace ziq::test {

using Bytes = std::vector<uint8_t>;

// A file below tests/data; CTest names the folder, a run by hand finds it
// beside this file.
inline std::string dataPath(std::string const& name)
{
    char const* folder = std::getenv("ZIQ_TEST_DATA");
    std::string here = __FILE__;
    return (folder ? std::string(folder) : here.substr(0, here.rfind('/')) + "/../data") + "/" + name;
}

inline std::string readDataFile(std::string const& name)
{
    std::string path = dataPath(name);
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace ziq::test
