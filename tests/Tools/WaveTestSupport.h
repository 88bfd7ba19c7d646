/*
 * Lets the render tests write per-channel arrays of doubles to a WAVE file through CWaveFile and
 * read a file back into a plain Wave record. writeWave sets the format fields and then calls
 * saveFile, writeData and finalize in that order. It stops at the first nonzero code and returns
 * that code's message, so an empty string means success. readWave loads the file, sizes one vector
 * per channel to the frame count and reads every frame, reporting failures as gtest expectations
 * rather than through its result.
 */
#pragma once
// WAVE files for the render tests: written from and read into channel arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Other/Wave/CWaveFile.h"

namespace ziqtest {

inline std::string writeWave(const std::string& path, double rate, int channels, int bits, bool isFloat,
                             const std::vector<std::vector<double>>& data)
{
    ziq::CWaveFile wave;
    wave.sampleRate = rate;
    wave.channelCount = channels;
    wave.physicalBits = bits;
    wave.realBits = bits;
    wave.isFloat = isFloat;
    // The block align is the number of bytes per frame; for example, 2 channels at 24 bits gives
    // 6.
    wave.blockAlign = channels * bits / 8;
    std::vector<const double*> pointers;
    for (auto& c : data)
        pointers.push_back(c.data());
    long code = wave.saveFile(ziq::CString::fromUTF8(path.c_str()));
    if (!code)
        code = wave.writeData(pointers.data(), static_cast<int>(data[0].size()));
    if (!code)
        code = wave.finalize();
    return ziqtest::errorMessage(code);
}

struct Wave {
    double rate = 0;
    int channels = 0;
    int bits = 0;
    bool isFloat = false;
    std::vector<std::vector<double>> data;
};

inline Wave readWave(const std::string& path)
{
    ziq::CWaveFile file;
    Wave wave;
    EXPECT_EQ(ziqtest::errorMessage(file.loadFile(ziq::CString::fromUTF8(path.c_str()))), "");
    wave.rate = file.sampleRate;
    wave.channels = file.channelCount;
    wave.bits = file.physicalBits;
    wave.isFloat = file.isFloat;
    // Each channel is sized to frameCount before the read, so readData writes into memory it owns.
    wave.data.assign(wave.channels, std::vector<double>(file.frameCount));
    std::vector<double*> pointers;
    for (auto& c : wave.data)
        pointers.push_back(c.data());
    int got = 0;
    EXPECT_EQ(ziqtest::errorMessage(file.readData(pointers.data(), static_cast<int>(file.frameCount), got)), "");
    EXPECT_EQ(got, file.frameCount);
    return wave;
}

inline std::vector<std::vector<double>> impulse(int channels, int frames, double value = 0.5)
{
    std::vector<std::vector<double>> data(channels, std::vector<double>(frames, 0.0));
    // Only the first frame gets the value; all later frames stay 0.0.
    for (auto& c : data)
        c[0] = value;
    return data;
}

} // namespace ziqtest
