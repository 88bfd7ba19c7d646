#pragma once
// Streams over std::vector for the stream tests: they record how bytes were
// handed over and can be told to fail.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CString.h"

namespace ziq::test {

using ByteBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;
using Bytes = std::vector<unsigned char>;

inline long testFailure(char const* what)
{
    return createErrorCode(0, "tests/Core/StreamTestSupport", 0, getFullName(), CString(what));
}

// Keeps every byte and the size of every write; with `failAt` set, write
// number `failAt` (counting from 0) and every later one fail.
class VectorOutput : public COutputStream {
public:
    Bytes bytes;
    std::vector<int> writes;
    int failAt = -1;

    long write(void const* buffer, int count) override
    {
        int index = static_cast<int>(writes.size());
        writes.push_back(count);
        if (failAt >= 0 && index >= failAt)
            return testFailure("Target refused the bytes.");
        auto p = static_cast<unsigned char const*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return 0;
    }
};

// Delivers its bytes; readStreamed hands out at most `portion` bytes at a time.
class VectorInput : public CInputStream {
public:
    Bytes bytes;
    size_t pos = 0;
    int portion;

    explicit VectorInput(Bytes data, int portionSize = 1 << 30) : bytes(std::move(data)), portion(portionSize) {}

    long read(void* buffer, int count) override
    {
        if (count < 0 || static_cast<size_t>(count) > bytes.size() - pos)
            return testFailure("Short source.");
        if (count > 0)
            std::memcpy(buffer, bytes.data() + pos, count);
        pos += count;
        return 0;
    }
    long readStreamed(void* buffer, int& count) override
    {
        size_t n =
            std::min({static_cast<size_t>(std::max(count, 0)), bytes.size() - pos, static_cast<size_t>(portion)});
        if (n > 0)
            std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        count = static_cast<int>(n);
        return 0;
    }
};

// The characters of a string as UTF-8 (8-bit characters are code points 0..255).
inline std::string utf8Of(CString const& s)
{
    std::string out;
    for (int i = 0; i < s.getLength(); ++i) {
        uint32_t c = s[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// All lines of a record; the record is released.
inline std::vector<std::string> takeLines(long code)
{
    std::vector<std::string> out;
    if (code == 0)
        return out;
    auto const& lines = CErrorCodeInfo::fromCode(code)->lines;
    for (int i = 0; i < lines.getItemCount(); ++i)
        out.push_back(utf8Of(lines[i]));
    isError(code);
    return out;
}

// The message line of a record ("" for success); the record is released.
inline std::string takeMessage(long code)
{
    auto lines = takeLines(code);
    return lines.empty() ? std::string() : lines[0];
}

inline ByteBuffer toBuffer(Bytes const& bytes)
{
    ByteBuffer buffer;
    buffer.reset(static_cast<int>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer.getData(), bytes.data(), bytes.size());
    return buffer;
}

inline Bytes fromBuffer(ByteBuffer const& buffer)
{
    if (buffer.getSize() == 0)
        return {};
    return Bytes(buffer.getData(), buffer.getData() + buffer.getSize());
}

inline CString codes(std::u32string const& text)
{
    CString s;
    for (char32_t c : text)
        s += static_cast<int>(c);
    return s;
}

} // namespace ziq::test
