#pragma once
// Hand-built preset and bank records, and presets and banks as bytes.
#include <cstring>
#include <random>
#include <string>

#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "../Core/StreamTestSupport.h"

namespace ziq::test {

// Appends little-endian fields to a byte vector.
struct Record {
    Bytes bytes;

    Record& i32(int v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * i)));
        return *this;
    }
    Record& str(const std::string& s)
    {
        i32(static_cast<int>(s.size()));
        return raw(s);
    }
    Record& raw(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Record& raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // One item: key, byte count, bytes.
    Record& item(const std::string& key, const std::string& itemBytes) { return str(key).str(itemBytes); }
};

inline ByteBuffer bytesOf(const std::string& s)
{
    return toBuffer(Bytes(s.begin(), s.end()));
}

inline std::string textOf(const ByteBuffer& b)
{
    return b.getSize() ? std::string(reinterpret_cast<const char*>(b.getData()), b.getSize()) : std::string();
}

template <class T>
Bytes exported(const T& value)
{
    VectorOutput out;
    EXPECT_EQ(takeMessage(value.exportData(out)), "");
    return out.bytes;
}

// Reads with a memory reader; `consumed` receives the bytes read on success.
template <class T>
long imported(T& target, const Bytes& bytes, long long* consumed = nullptr)
{
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    long err = target.importData(in);
    if (!err && consumed)
        in.getPosition(*consumed);
    return err;
}

// Reads every truncation of `good` and `rounds` copies with random bit flips
// into copies of `original`; a read that fails must leave its target as it
// was. Returns how many of the damaged copies were refused.
template <class T>
int refusedDamagedRecords(const Bytes& good, const T& original, unsigned seed, int rounds = 3000)
{
    const Bytes before = exported(original);
    for (size_t n = 0; n < good.size(); ++n) {
        T target = original;
        Bytes cut(good.begin(), good.begin() + n);
        EXPECT_NE(takeMessage(imported(target, cut)), "") << n;
        EXPECT_EQ(exported(target), before) << n;
    }
    std::mt19937 random(seed);
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        Bytes damaged = good;
        int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] ^= static_cast<unsigned char>(1u << (random() % 8));
        T target = original;
        if (long err = imported(target, damaged)) {
            takeMessage(err);
            ++refused;
            EXPECT_EQ(exported(target), before) << round;
        }
    }
    return refused;
}

// Writes `raw` as one compressed block with identifier `id`.
inline void writeBlockFile(const std::string& path, const Bytes& raw, int id)
{
    CFileWriter out;
    ByteBuffer buffer = toBuffer(raw);
    long err = out.openReplace(CString(path.c_str()));
    if (!err)
        err = out.writeCompressedData(buffer, id);
    if (!err)
        err = out.commit();
    EXPECT_EQ(takeMessage(err), "");
}

} // namespace ziq::test
