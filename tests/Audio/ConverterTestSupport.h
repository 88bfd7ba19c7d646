#pragma once
// Converter objects for tests: every converter class registered, objects
// built from attribute pairs the way a document builds them, and
// descriptions with the limits a conversion reads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Objects/DocumentTestSupport.h"

namespace ziqtest {

using ConverterAttrs = std::vector<std::pair<char const*, char const*>>;

// A description of one component per limit pair.
inline void setLimits(ziq::CAudioParamInfo& info, std::vector<std::pair<double, double>> const& limits)
{
    info.elementSize = int(limits.size());
    info.minValues.clear();
    info.maxValues.clear();
    for (auto const& [lo, hi] : limits) {
        info.minValues.add(lo);
        info.maxValues.add(hi);
    }
}

inline void addStates(ziq::CAudioParamInfo& info, std::vector<std::pair<char const*, char const*>> const& states)
{
    for (auto const& [full, shortName] : states) {
        info.stateNames.add(ziq::CString(full));
        info.stateShortNames.add(ziq::CString(shortName));
    }
}

inline double dbToFactor(double db)
{
    return std::pow(10.0, db / 20.0);
}

class ConverterFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        registerConverterClasses();
    }

    static void registerConverterClasses()
    {
        using namespace ziq;
        ensureClass("audio:cvt-bw", &CAudioParamConverterBW::create, &CAudioParamConverterBW::registerHandlers);
        ensureClass("audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::registerHandlers);
        ensureClass("audio:cvt-freq", &CAudioParamConverterFreq::create, &CAudioParamConverterFreq::registerHandlers);
        ensureClass("audio:cvt-gain", &CAudioParamConverterGain::create, &CAudioParamConverterGain::registerHandlers);
        ensureClass("audio:cvt-percent", &CAudioParamConverterPercent::create,
                    &CAudioParamConverterPercent::registerHandlers);
        ensureClass("audio:cvt-real", &CAudioParamConverterReal::create, &CAudioParamConverterReal::registerHandlers);
        ensureClass("audio:cvt-text", &CAudioParamConverterText::create, &CAudioParamConverterText::registerHandlers);
        ensureClass("audio:cvt-time", &CAudioParamConverterTime::create, &CAudioParamConverterTime::registerHandlers);
    }

    // A converter of that tag with those attributes, run through init,
    // initAttrs and initChilds; `err` receives the first failure.
    template <class T>
    T* make(char const* tag, ConverterAttrs const& attrs, long* err = nullptr)
    {
        ziq::CObject* child = add(shared, "cvt", tag);
        for (auto const& [name, value] : attrs)
            EXPECT_EQ(child->setAttribute(name, value, false), 0) << name;
        long code = child->init();
        if (!code)
            code = child->initAttrs();
        if (!code)
            code = child->initChilds();
        if (err)
            *err = code;
        else
            EXPECT_EQ(code, 0) << firstLine(code);
        return dynamic_cast<T*>(child);
    }

    // The first line of the error of init with those attributes.
    template <class T>
    std::string initError(char const* tag, ConverterAttrs const& attrs)
    {
        long err = 0;
        make<T>(tag, attrs, &err);
        return firstLine(err);
    }

    static std::string text(ziq::CAudioParamConverter const* c, ziq::CAudioParamInfo const& info, double real,
                            int form = 0, ziq::CAudioParamData const* data = nullptr)
    {
        return narrow(c->convertRealToString(info, 0, real, data, form));
    }
};

// A text read back: the value and the success flag.
struct Read {
    double value;
    bool ok;
};

inline Read readText(ziq::CAudioParamConverter const* c, ziq::CAudioParamInfo const& info, char const* text)
{
    Read r{0, false};
    r.value = c->convertStringToReal(info, 0, text, &r.ok);
    return r;
}

inline Read readInit(ziq::CAudioParamConverter const* c, ziq::CAudioParamInfo const& info, char const* text)
{
    Read r{0, false};
    r.value = c->convertStringToRealInit(info, 0, text, &r.ok);
    return r;
}

struct ReadCase {
    char const* text;
    double value;
    bool ok;
};

// Each text, read as typed (or as a limit text), gives its value and flag.
inline void expectReads(ziq::CAudioParamConverter const* c, ziq::CAudioParamInfo const& info,
                        std::vector<ReadCase> const& cases, bool asLimit = false, double tolerance = 0)
{
    for (auto const& k : cases) {
        Read r = asLimit ? readInit(c, info, k.text) : readText(c, info, k.text);
        EXPECT_NEAR(r.value, k.value, tolerance) << "'" << k.text << "'";
        EXPECT_EQ(r.ok, k.ok) << "'" << k.text << "'";
    }
}

// The plain steps of the text rules, for comparisons with the converters:
// R rounds half away from zero to 64 bits, D writes n / 10^d with d
// decimals, I writes a whole number.
inline long long roundR(double x)
{
    return std::llround(x);
}

inline std::string decD(long long n, int d)
{
    ziq::CString s;
    s.convertIntToStringDec(n, d);
    return narrow(s);
}

inline std::string wholeI(long long n)
{
    return std::to_string(n);
}

} // namespace ziqtest
