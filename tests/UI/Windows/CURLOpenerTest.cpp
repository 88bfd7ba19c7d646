// The URL opener: each address reaches xdg-open (a stand-in on PATH) as one
// argument, blanks as "%20" and characters above 127 percent-encoded as
// UTF-8; nothing reaches a shell and every child is reaped.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/wait.h>

#include <filesystem>

#include "Core/MainLoopTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Platform/CPlatProcess.h"
#include "Support/StandInPrograms.h"
#include "UI/Windows/CURLOpener.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class CURLOpenerTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CURLOpener::Tag, &CURLOpener::create, &CURLOpener::registerHandlers);
        root = makeRoot();
        opener = build(root, "link", CURLOpener::Tag);
    }

    // Opens `url` and waits until the launcher has ended and is reaped.
    long open(CString const& url)
    {
        EXPECT_EQ(opener->setAttributeLiteral("url", url, true), 0);
        long const err = opener->runEvent("open-url");
        EXPECT_TRUE(noChildLeft());
        return err;
    }

    StandInPrograms bin;
    CObject* root = nullptr;
    CObject* opener = nullptr;
};

} // namespace

TEST_F(CURLOpenerTest, EachAddressIsOneArgumentAndRunsNothingElse)
{
    bin.add("xdg-open");
    std::string const dir = bin.root();
    CString wideL = wideOf("http://a.example/");
    wideL += 0x13B; // narrowed to its low byte it would be ';'
    wideL += "rm";
    CString beyond = fromUTF8("http://a.example/");
    beyond += 0x1D11E;
    struct Case {
        CString url;
        std::string arg;
    } const cases[] = {
        {"http://a.example/x y z w", "http://a.example/x%20y%20z%20w"},
        {"http://a.example/?a=1&b=2&&c=3", "http://a.example/?a=1&b=2&&c=3"},
        {"http://a.example/a%20b", "http://a.example/a%20b"},
        {"http://a.example/a\tb", "http://a.example/a\tb"},
        {"http://a.example/caf\xE9", "http://a.example/caf%C3%A9"}, // 8-bit é
        {fromUTF8("http://a.example/caf\xC3\xA9"), "http://a.example/caf%C3%A9"},
        {wideL, "http://a.example/%C4%BBrm"},
        {beyond, "http://a.example/%F0%9D%84%9E"},
        {CString(("$(touch " + dir + "/x); y").c_str()), "$(touch%20" + dir + "/x);%20y"},
        {CString(("`touch${IFS}" + dir + "/y`;touch${IFS}" + dir + "/z|a>b").c_str()),
         "`touch${IFS}" + dir + "/y`;touch${IFS}" + dir + "/z|a>b"},
        {"-v 'q' \"r\" \\s", "-v%20'q'%20\"r\"%20\\s"},
    };
    for (auto const& c : cases) {
        bin.forget("xdg-open");
        EXPECT_EQ(open(c.url), 0);
        EXPECT_EQ(bin.args("xdg-open"), std::vector<std::string>{c.arg}) << c.arg;
    }
    for (char const* marker : {"x", "y", "z", "b"})
        EXPECT_FALSE(std::filesystem::exists(bin.path(marker))) << marker;
    EXPECT_TRUE(calls().empty());
}

TEST_F(CURLOpenerTest, EmptyAddressOpensNothingAndEachEventOpensAgain)
{
    bin.add("xdg-open");
    EXPECT_EQ(opener->runEvent("open-url"), 0); // no "url" at all
    EXPECT_EQ(open(""), 0);
    EXPECT_FALSE(bin.ran("xdg-open"));

    EXPECT_EQ(open("http://a.example/"), 0);
    EXPECT_TRUE(bin.ran("xdg-open"));
    bin.forget("xdg-open");
    EXPECT_EQ(opener->runEvent("open-url"), 0);
    EXPECT_TRUE(noChildLeft());
    EXPECT_EQ(bin.args("xdg-open"), std::vector<std::string>{"http://a.example/"});
}

TEST_F(CURLOpenerTest, AMissingLauncherIsLoggedNotFailed)
{
    EXPECT_EQ(open("http://a.example/"), 0);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("Web page not opened: xdg-open is not installed (not found in PATH)"),
              std::string::npos)
        << console.lines[0];
    EXPECT_NE(console.lines[0].find("link"), std::string::npos);
}

// A launcher that starts and then fails (xdg-open without a handler) is
// reported once it has ended, through the main loop: the open itself does
// not wait for it. An opener gone by then reports nothing.
TEST_F(CURLOpenerTest, ALauncherThatEndsWithAFailureIsReportedLater)
{
    bin.add("xdg-open", "", 3, 1);
    EXPECT_EQ(opener->setAttributeLiteral("url", "http://a.example/", true), 0);
    EXPECT_EQ(opener->runEvent("open-url"), 0);
    EXPECT_TRUE(console.lines.empty()); // still running: nothing known yet
    EXPECT_TRUE(noChildLeft());
    EXPECT_TRUE(console.lines.empty()); // ended: reported on the main thread
    drainLoop();
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("Web page not opened: xdg-open failed (exit status 3)"), std::string::npos)
        << console.lines[0];

    // A launcher that succeeds says nothing.
    bin.add("xdg-open");
    EXPECT_EQ(open("http://a.example/"), 0);
    drainLoop();
    EXPECT_EQ(console.lines.size(), 1u);

    // The opener released before its launcher fails.
    bin.add("xdg-open", "", 3, 1);
    EXPECT_EQ(opener->runEvent("open-url"), 0);
    opener->release();
    opener = nullptr;
    EXPECT_TRUE(noChildLeft());
    drainLoop();
    EXPECT_EQ(console.lines.size(), 1u);
}

TEST(CURLOpener, CodesThatAreNoCharacterAndNulAreNotPassedOn)
{
    CString text = wideOf("a");
    text += 0xD800;
    text += 0x110000;
    text += "b";
    EXPECT_EQ(CURLOpener::encodeAddress(text), "ab");
    CString withNul("a");
    withNul += 0;
    withNul += "b";
    EXPECT_EQ(CURLOpener::encodeAddress(withNul), "a%00b");
}
