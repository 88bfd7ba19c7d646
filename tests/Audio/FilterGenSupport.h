#pragma once
// Test support for filter generators: one band's named parameters.
#include <gtest/gtest.h>

#include "Audio/CAudioFilterGen.h"
#include "Core/CErrorCodeInfo.h"

namespace ziqtest {

class Band {
public:
    Band(double freq, double gain, double bw)
    {
        names["freq"] = 0;
        names["gain"] = 1;
        names["bw"] = 2;
        values[0] = freq;
        values[1] = gain;
        values[2] = bw;
    }
    ziq::CAudioFilterGen::CParams params() const { return {&names, values, 3}; }
    // The band without one of its parameters.
    Band& drop(const char* name)
    {
        names.erase(name);
        return *this;
    }

    ziq::CMap<ziq::CString, int> names;
    double values[3];
};

// The InvalidType failure naming the type text and the generator.
inline void expectInvalidType(long code, const char* text, const char* context)
{
    ziq::CString message;
    ASSERT_TRUE(ziq::isError(code, message, true));
    EXPECT_NE(message.find((ziq::CString("Invalid filter type '") + text + "' specified.").c_str()), -1)
        << message.c_str();
    EXPECT_NE(message.find(context), -1) << message.c_str();
}

} // namespace ziqtest
