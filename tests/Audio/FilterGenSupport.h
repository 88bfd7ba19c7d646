/*
 * Builds inputs for filter-generator tests. Band holds three named values that params() exposes
 * through a map from name to index. ProductFilters sets up the generators and places them in an
 * array ordered by band type. expectInvalidType checks an error record's message.
 */
#pragma once
// Test support for filter generators: one band's named parameters.
#include <gtest/gtest.h>

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterKorrelGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Core/App/CErrorCodeInfo.h"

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
    // The returned view points into this Band's map and array, so the Band must outlive it.
    ziq::CAudioFilterGen::CParams params() const { return {&names, values, 3}; }
    // The band without one of its parameters.
    Band& drop(const char* name)
    {
        // Only the name is removed: its value stays in the array but can no longer be found by
        // name.
        names.erase(name);
        return *this;
    }

    ziq::CMap<ziq::CString, int> names;
    double values[3];
};

// The product's generators and band-type array.
struct ProductFilters {
    ProductFilters()
    {
        EXPECT_EQ(lp.applyAttributes("0", false, false, false), 0);
        EXPECT_EQ(hp.applyAttributes("1", false, false, false), 0);
        EXPECT_EQ(ls.applyAttributes("7", false, false, false), 0);
        EXPECT_EQ(hs.applyAttributes("8", false, false, false), 0);
        EXPECT_EQ(peak.applyAttributes("1"), 0);
        const ziq::CAudioFilterGen* gens[] = {&bypass, &peak, &ls, &hs, &lp, &hp};
        // Each item's index is its band type number: 0 bypass, 1 peak, 2 and 3 the shelves, 4
        // low-pass, 5 high-pass.
        for (int i = 0; i < 6; ++i) {
            items[i].index = i;
            items[i].fltgen = gens[i];
            array.placeItem(&items[i]);
        }
    }
    ziq::CAudioFilterBypassGen bypass;
    ziq::CAudioFilterKorrelGen peak;
    ziq::CAudioFilterRBJGen ls, hs, lp, hp;
    ziq::CAudioFilterGenArrayItem items[6];
    ziq::CAudioFilterGenArray array;
};

// The InvalidType failure naming the type text and the generator.
inline void expectInvalidType(long code, const char* text, const char* context)
{
    ziq::CString message;
    ASSERT_TRUE(ziq::isError(code, message, true));
    // find returns -1 when the text is absent, so each check fails if its part of the message is
    // missing.
    EXPECT_NE(message.find((ziq::CString("Invalid filter type '") + text + "' specified.").c_str()), -1)
        << message.c_str();
    EXPECT_NE(message.find(context), -1) << message.c_str();
}

} // namespace ziqtest
