/*
 * Tests the static readers that take a typed value from an attribute map or return the given
 * default, and their once-per-key logging of missing keys. The fixture saves the global logging
 * switch and clears the set of already-logged keys before and after each test, so one test's keys
 * never silence another's. logAndDrop is checked to log every line of an error chain and to report
 * whether there was an error.
 */
#include "Core/Objects/CAttributeReader.h"

#include <gtest/gtest.h>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/LogCapture.h"

namespace ziq {
namespace {

class CAttributeReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wasLogged = CAttributeReader::isMissingKeyLogged;
        CAttributeReader::resetMissingKeys();
    }
    void TearDown() override
    {
        CAttributeReader::isMissingKeyLogged = wasLogged;
        CAttributeReader::resetMissingKeys();
    }
    bool wasLogged = false;
};

TEST_F(CAttributeReaderTest, ReadsEachFormAndFallsBackToTheDefault)
{
    CAttributeMap map;
    map["is-shift"] = 1;
    map["x"] = 2.5;
    map["count"] = CString("7");
    map["name"] = CString("Hall");
    // Logging is off here so the missing-key reads below print nothing.
    CAttributeReader::isMissingKeyLogged = false;

    EXPECT_TRUE(CAttributeReader::flag(map, "is-shift"));
    EXPECT_DOUBLE_EQ(CAttributeReader::number(map, "x"), 2.5);
    // The text "7" reads as the integer 7 and still as its own text.
    EXPECT_EQ(CAttributeReader::integer(map, "count"), 7);
    EXPECT_EQ(CAttributeReader::text(map, "name"), CString("Hall"));
    EXPECT_EQ(CAttributeReader::text(map, "count"), CString("7"));

    EXPECT_FALSE(CAttributeReader::flag(map, "is-ctrl"));
    EXPECT_TRUE(CAttributeReader::flag(map, "is-ctrl", true));
    EXPECT_EQ(CAttributeReader::integer(map, "missing", -1), -1);
    EXPECT_DOUBLE_EQ(CAttributeReader::number(map, "missing"), 0.0);
    EXPECT_TRUE(CAttributeReader::text(map, "missing").isEmpty());
    // Reading never adds a key.
    EXPECT_EQ(map.find(CString("missing")), map.end());
}

TEST_F(CAttributeReaderTest, AMissingKeyIsLoggedOncePerKey)
{
    test::RecordingConsole console;
    CAttributeReader::isMissingKeyLogged = true;
    CAttributeMap map;
    map["is-shift"] = 1;

    // The same misspelt key is read three times through two readers but logged once: the key is
    // remembered, not the reader; the present key logs nothing.
    CAttributeReader::flag(map, "is-shfit");
    CAttributeReader::flag(map, "is-shfit");
    CAttributeReader::number(map, "is-shfit");
    CAttributeReader::flag(map, "is-shift");
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("\"is-shfit\""), std::string::npos);

    CAttributeReader::integer(map, "y");
    EXPECT_EQ(console.lines.size(), 2u);

    CAttributeReader::isMissingKeyLogged = false;
    // With the switch off even a new missing key is not logged.
    CAttributeReader::integer(map, "z");
    EXPECT_EQ(console.lines.size(), 2u);
}

TEST(CAttributeReaderLogAndDrop, LogsEveryLineOfAFailureAndNothingForZero)
{
    test::RecordingConsole console;
    // Zero means no error: false is returned and nothing is logged.
    EXPECT_FALSE(logAndDrop(0));
    EXPECT_TRUE(console.lines.empty());

    long code = createErrorCode(0, "Sources/Core/X.cpp", 12, CString("obj"), CString("Broken %1."), CString("x"));
    // Chaining a second location gives three logged lines, the first being the message with %1
    // filled in.
    code = createErrorCode(code, "Sources/Core/Y.cpp", 34, CString("obj"));
    EXPECT_TRUE(logAndDrop(code));
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[0], "Broken x.");
}

} // namespace
} // namespace ziq
