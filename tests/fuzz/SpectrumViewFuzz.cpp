// libFuzzer target: any bytes as the spectrum view's stored spectrum, once
// as a spectrum file and once as a raw data parameter's bytes. What the view
// accepts goes to its builder as a static view's slot and is built into a
// curve in both forms; a file the view accepts holds a payload that loads.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Controls/Spectrum/CSpectrum.h"
#include "UI/Graphics/CSpectrumBuilder.h"

namespace {

void buildCurves(ziq::CAudioVizDataSpectrum const& record)
{
    ziq::CSpectrumBuilder builder;
    ziq::CAudioVizDataSpectrum& slot = builder.channelSpectra.add();
    slot.bins = record.bins;
    slot.real1 = record.real1;
    slot.int1 = record.int1;
    slot.int2 = record.int2;
    slot.real2 = record.real2;
    builder.channelEnabled.add(true);
    builder.minFreq = 20.0;
    builder.maxFreq = 20000.0;
    builder.width = 64;
    builder.minDB = -120.0;
    builder.maxDB = 0.0;
    builder.bottomY = 99.0;
    builder.buildSpectrum(true, true);
    if (builder.curve.getSize() > builder.width + 1)
        std::abort();
    builder.setSmoothing(5);
    builder.buildSpectrum(false, false);
}

void asParameterBytes(ziq::CAudioRawData const& bytes)
{
    ziq::CAudioVizDataSpectrum record;
    ziq::CString group, channels;
    if (ziq::isError(ziq::CSpectrum::loadStoredSpectrum(bytes, record, group, channels, ziq::CString())))
        return;
    buildCurves(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    ziq::CAudioRawData bytes;
    bytes.reset(static_cast<int>(size));
    if (size)
        std::memcpy(bytes.getData(), data, size);
    asParameterBytes(bytes);

    static std::string const path = "/tmp/ziq-fuzz-spectrum-" + std::to_string(getpid()) + ".aspc";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    ziq::CAudioRawData payload;
    if (!ziq::isError(ziq::CSpectrum::readSpectrumFile(path.c_str(), payload, ziq::CString()))) {
        ziq::CAudioVizDataSpectrum record;
        ziq::CString group, channels;
        // Accepted means loadable.
        if (ziq::isError(ziq::CSpectrum::loadStoredSpectrum(payload, record, group, channels, ziq::CString())))
            std::abort();
        buildCurves(record);
    }
    std::remove(path.c_str());
    return 0;
}
