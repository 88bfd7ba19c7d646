#pragma once
// The host's state stream as a framework input stream, for one setState
// call. Reads check what the host delivered: a short read is a failure.
#include "Audio/VST/IBStream.h"
#include "Core/Streams/CInputStream.h"

namespace ziq {

class CInputStreamVST : public CInputStream {
public:
    // The stream is borrowed for the call; no reference is taken.
    explicit CInputStreamVST(vst::IBStream* stream) : hostStream(stream) {}

    long read(void* buffer, int count) override;
    long readStreamed(void* buffer, int& count) override;

private:
    // One host read; the bytes it delivered (0 at the end), or -1 on failure.
    int readOnce(void* buffer, int count);

    vst::IBStream* hostStream;
};

} // namespace ziq
