#pragma once
// The host's state stream as a framework output stream, for one getState
// call. Writes go where the host's stream stands: it may already hold the
// host's own header.
#include "Audio/VST/IBStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

class COutputStreamVST : public COutputStream {
public:
    // The stream is borrowed for the call; no reference is taken.
    explicit COutputStreamVST(vst::IBStream* stream) : hostStream(stream) {}

    long write(void const* buffer, int count) override;

private:
    vst::IBStream* hostStream;
};

} // namespace ziq
