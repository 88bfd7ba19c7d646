// Parameters and their container: clamping, change announcements, texts.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/VST/ParameterContainer.h"
#include "Audio/VST/UString.h"

using namespace ziq::vst;

namespace {

// Counts the calls that reach changed(), so the test can compare them with the number of
// setNormalized calls that reported a change.
class CountingParameter : public Parameter {
public:
    explicit CountingParameter(ParameterInfo const& info) : Parameter(info) {}
    void changed(int32) override { ++changes; }
    int changes = 0;
};

// Value-initialising ParameterInfo zeroes every field, so only the id, the step count and the
// default differ from zero.
ParameterInfo describe(ParamID id, int32 steps, double def)
{
    ParameterInfo info{};
    info.id = id;
    info.stepCount = steps;
    info.defaultNormalizedValue = def;
    return info;
}

} // namespace

TEST(Parameter, SetNormalizedClampsAndAnnouncesOnlyChanges)
{
    // The parameter is reference counted and is ended with release(), not delete.
    auto* p = new CountingParameter(describe(3, 0, 0.25));
    EXPECT_EQ(p->getNormalized(), 0.25);
    // Each case runs on the value the previous case left. 0.25 equals the default, so there is no
    // change. 1.7 clamps to 1.0. 2.0 also clamps to 1.0, which is already stored, so there is no
    // change. -3.0 clamps to 0.0. NAN ends up as 0.0, which is already stored, so again there is
    // no change.
    struct Case {
        double in;
        double stored;
        bool changed;
    } const cases[] = {{0.25, 0.25, false}, {0.5, 0.5, true},  {1.7, 1.0, true}, {2.0, 1.0, false},
                       {-3.0, 0.0, true},   {NAN, 0.0, false}, {0.0, 0.0, false}};
    int expected = 0;
    for (auto const& c : cases) {
        EXPECT_EQ(p->setNormalized(c.in), c.changed) << c.in;
        EXPECT_EQ(p->getNormalized(), c.stored) << c.in;
        expected += c.changed ? 1 : 0;
    }
    EXPECT_EQ(p->changes, expected);
    p->release();
}

TEST(Parameter, BaseTextsAreOnOffForTogglesAndNumbersOtherwise)
{
    // Step count 1 makes a toggle. The texts show that 0.7 reads On, while 0.5 itself still reads
    // Off.
    auto* toggle = new Parameter(describe(0, 1, 0.0));
    auto* plain = new Parameter(describe(1, 0, 0.0));
    String128 text;
    toggle->toString(0.7, text);
    EXPECT_EQ(UString::toASCII(text, 128), "On");
    toggle->toString(0.5, text);
    EXPECT_EQ(UString::toASCII(text, 128), "Off");
    plain->toString(0.125, text);
    EXPECT_EQ(UString::toASCII(text, 128), "0.1250");
    // Setting the value to -1 beforehand lets the failed parse show that fromString leaves its
    // output untouched.
    double value = -1.0;
    UString::assign(text, 128, "0.75");
    EXPECT_TRUE(plain->fromString(text, value));
    EXPECT_EQ(value, 0.75);
    UString::assign(text, 128, "loud");
    value = -1.0;
    EXPECT_FALSE(plain->fromString(text, value));
    EXPECT_EQ(value, -1.0);
    toggle->release();
    plain->release();
}

TEST(ParameterContainer, KeepsOrderFindsByIdAndRefusesADuplicateId)
{
    ParameterContainer container;
    container.init(10, 100);
    auto* a = container.addParameter(new Parameter(describe(7, 0, 0.0)));
    auto* b = container.addParameter(new Parameter(describe(999, 18, 0.0)));
    // A second parameter with id 7 is refused, and so is a null one. Neither takes a place, so the
    // count stays at 2 and the indices stay 0 and 1.
    EXPECT_EQ(container.addParameter(new Parameter(describe(7, 0, 0.0))), nullptr);
    EXPECT_EQ(container.addParameter(nullptr), nullptr);
    EXPECT_EQ(container.getParameterCount(), 2);
    EXPECT_EQ(container.getParameterByIndex(0), a);
    EXPECT_EQ(container.getParameterByIndex(1), b);
    EXPECT_EQ(container.getParameterByIndex(2), nullptr);
    EXPECT_EQ(container.getParameterByIndex(-1), nullptr);
    EXPECT_EQ(container.getParameter(999), b);
    EXPECT_EQ(container.getParameter(8), nullptr);
    // The extra reference keeps b alive through removeAll. A count of 1 afterwards shows that the
    // container dropped exactly its own reference.
    b->addRef();
    container.removeAll();
    EXPECT_EQ(container.getParameterCount(), 0);
    EXPECT_EQ(b->getRefCount(), 1u);
    b->release();
}

// Writing 200 characters into 128 units keeps 127 of them plus the terminator. Four units keep
// three letters. A null source leaves an empty string. toString keeps the non-ASCII unit as one
// unit, so its length is 2.
TEST(UString, CopiesStopOneUnitShortOfTheBuffer)
{
    std::string const longText(200, 'x');
    String128 text;
    UString::assign(text, 128, longText.c_str());
    EXPECT_EQ(UString::toASCII(text, 128).getLength(), 127);
    EXPECT_EQ(text[127], 0);
    char16 small[4];
    UString::assign(small, 4, "abcdef");
    EXPECT_EQ(UString::toASCII(small, 4), "abc");
    UString::assign(small, 4, static_cast<char const*>(nullptr));
    EXPECT_EQ(small[0], 0);
    char16 const wide[] = {0x41, 0x263A, 0};
    EXPECT_EQ(UString::toString(wide, 8).getLength(), 2);
    EXPECT_EQ(UString::toString(wide, 8)[1], 0x263Au);
}
