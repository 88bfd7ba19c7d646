#pragma once
// Positioned input stream over bytes it does not own. The bytes must outlive
// the reader and every pointer getDataPtr handed out.
#include "Core/Streams/CPosStream.h"

namespace ziq {

class CMemoryReader : public CPosInputStream {
public:
    explicit CMemoryReader(CBuffer<unsigned char, 48, CZiqMemAllocator> const& buffer);
    CMemoryReader(void const* data, int size);
    ~CMemoryReader() override = default;

    unsigned char const* getDataPtr() const override;
    long skip(int count) override;
    long read(void* buffer, int count) override;
    long readStreamed(void* buffer, int& count) override;
    long getPosition(long long& position) override;
    long setPosition(long long position) override;
    long getSize(long long& size) override;

private:
    unsigned char const* data;
    int size;
    int position = 0;
};

} // namespace ziq
