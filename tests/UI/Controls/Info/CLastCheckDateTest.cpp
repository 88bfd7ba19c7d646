// The update-check link over a scratch application-data tree, with a fixed
// clock and a stand-in xdg-open on PATH: the date shown through the title
// template, the check that records it and asks the opener (through the
// event bridge) to open the address, and a check without an opener.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "Core/AppDataTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Support/StandInPrograms.h"
#include "UI/Controls/Info/CLastCheckDate.h"
#include "UI/Text/TextViewTestSupport.h"

namespace ziqtest {
namespace {

// Noon on the day, local time: the date is that day in every time zone.
std::time_t lastCheckDateTestNoon(int year, int month, int day)
{
    // The struct is zero-initialised, so unset fields are zero. tm_year counts from 1900 and
    // tm_mon from 0, so 3 June 1993 is 93, 5, 3.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    // -1 lets mktime decide whether daylight saving applies on that date.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The time the link's clock hook returns; tests set it before each check.
std::time_t lastCheckDateTestNow = 0;
std::time_t lastCheckDateTestClock()
{
    return lastCheckDateTestNow;
}

class LastCheckDate : public TextViewFixture {
protected:
    void SetUp() override
    {
        TextViewFixture::SetUp();
        ensureClass(ziq::CLastCheckDate::Tag, &ziq::CLastCheckDate::create, &ziq::CLastCheckDate::registerHandlers);
        ensureClass(ziq::CURLOpener::Tag, &ziq::CURLOpener::create, &ziq::CURLOpener::registerHandlers);
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &ziq::CObject::registerHandlers);
        // The loop runs on a manual clock, and any leftover work is drained before the test
        // starts.
        useManualLoopClock();
        drainLoop();
        // Application data goes to the scratch tree, so each test starts with no stored date.
        tree.attach(ziq::AppDataLocal);
        // The link reads the time through this hook, so dates follow lastCheckDateTestNow.
        ziq::CLastCheckDate::clock = &lastCheckDateTestClock;
        lastCheckDateTestNow = lastCheckDateTestNoon(1993, 6, 3);
        // xdg-open is put on PATH so the opener has a program to run and the test can read its
        // arguments.
        bin.add("xdg-open");
        // Bridged events reach the views of this window through the main loop.
        loopWindow = windowRoot("settings", {}, add(holder, "editor", CLoopOwner::Tag));
    }
    void TearDown() override
    {
        // Queued loop work runs first, so the leftover check sees the state after it.
        drainLoop();
        EXPECT_TRUE(noChildLeft());
        // The clock hook is cleared before the base teardown, and the application data folder is
        // reassigned at the very end.
        ziq::CLastCheckDate::clock = nullptr;
        TextViewFixture::TearDown();
        ziq::AppDataLocal.assignBaseFolder();
    }

    // The link with its title template, and the opener child unless told.
    ziq::CLastCheckDate* link(char const* title, bool withOpener = true)
    {
        auto* v = static_cast<ziq::CLastCheckDate*>(add(loopWindow, "last-check-date", ziq::CLastCheckDate::Tag));
        for (auto const& [key, value] :
             TextViewDoc{{"font-name", FontPath}, {"is-read-only", "true"}, {"is-click-through", "true"}})
            EXPECT_EQ(v->setAttribute(key, value, false), 0);
        EXPECT_EQ(v->setAttributeLiteral("title", title, false), 0);
        EXPECT_EQ(v->init(), 0);
        EXPECT_EQ(v->initAttrs(), 0);
        // The opener is added and initialised before the link's own initChilds call.
        if (withOpener) {
            ziq::CObject* opener = add(v, "url-opener", ziq::CURLOpener::Tag);
            EXPECT_EQ(opener->setAttribute("url", "https://vendor.example/check?product=qx&version=1.0", false), 0);
            EXPECT_EQ(opener->init(), 0);
            EXPECT_EQ(opener->initAttrs(), 0);
            EXPECT_EQ(opener->initChilds(), 0);
        }
        long const err = v->initChilds();
        EXPECT_EQ(err, 0) << firstLineOf(err);
        return v;
    }
    static std::string title(ziq::CObject* v) { return narrow(v->getStringAttribute("title")); }
    static std::string stored()
    {
        return narrow(ziq::AppDataLocal.getString(ziq::CString(ziq::CLastCheckDate::DateItem), "<none>"));
    }

    AppDataTree tree;
    StandInPrograms bin;
    ziq::CView* loopWindow = nullptr;
};

TEST_F(LastCheckDate, ShowsTheStoredDateThroughItsTemplate)
{
    struct Case {
        char const* name;
        char const* stored; // null: no item
        char const* title;
        char const* shown;
    };
    Case const cases[] = {
        {"no date yet", nullptr, "(last checked on %date%)", ""},
        {"one date", "Jun 3, 1993", "(last checked on %date%)", "(last checked on Jun 3, 1993)"},
        {"twice", "Jun 3, 1993", "%date% / %date%", "Jun 3, 1993 / Jun 3, 1993"},
        {"none in the template", "Jun 3, 1993", "(checked)", "(checked)"},
        {"a date holding the marker", "%date%", "on %date%!", "on %date%!"},
        {"outside text as it stands", "{full-name}", "on %date%", "on {full-name}"},
    };
    // Cases share one tree, so each written date stays for the next case. The first case runs
    // before any write and sees no item.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            ASSERT_TRUE(ziq::AppDataLocal.setString(ziq::CString(ziq::CLastCheckDate::DateItem), ziq::CString(c.stored),
                                                    nullptr));
        }
        ziq::CLastCheckDate* v = link(c.title);
        // Every %date% is replaced by the stored text once. Text coming from the date is not
        // scanned again, and titleTemplate keeps the template unchanged.
        EXPECT_EQ(title(v), c.shown);
        EXPECT_EQ(narrow(v->titleTemplate), c.title);
        // Releasing the link lets the next case add a new one under the same name.
        v->release();
    }
}

TEST_F(LastCheckDate, AStoredDateIsShownAsTextNotMarkup)
{
    // "€" then a long run of image tags: once a freeze, and markup either way.
    std::string stored = "[B][N/A]";
    for (int i = 0; i < 2000; ++i)
        stored += "[IMG=:";
    stored += "]";
    ASSERT_TRUE(ziq::AppDataLocal.setString(ziq::CString(ziq::CLastCheckDate::DateItem), ziq::CString(stored.c_str()),
                                            nullptr));
    ziq::CLastCheckDate* v = link("%date%");
    ziq::CTextEditor* e = v->editor.get();
    ASSERT_NE(e, nullptr);
    ziq::CTextWrapper::CParagraph* p = e->getParagraph(0);
    EXPECT_FALSE(p->isDisabled);
    EXPECT_EQ(narrow(p->text), stored);
    int laidOut = 0;
    // Every laid-out character must be marked as text, and their count must match the stored
    // length, so no part was taken as a tag.
    for (int l = 0; l < p->lines.getItemCount(); ++l) {
        auto const& line = p->lines[l];
        for (int k = 0; k < line.characters.getItemCount(); ++k) {
            EXPECT_TRUE(line.characters[k].isText);
            ++laidOut;
        }
    }
    EXPECT_EQ(laidOut, int(stored.size())); // the font has every one of them
    v->release();
}

TEST_F(LastCheckDate, ACheckOpensThePageAndRecordsTheDay)
{
    ziq::CLastCheckDate* v = link("(last checked on %date%)");
    // With no date stored the whole title is empty, not the template with a blank date.
    EXPECT_EQ(title(v), "");
    struct Case {
        int year, month, day;
        char const* date;
    };
    Case const cases[] = {
        {1993, 6, 3, "Jun 3, 1993"},
        {1993, 6, 3, "Jun 3, 1993"}, // twice a day: the same text
        {2026, 12, 15, "Dec 15, 2026"},
        {2031, 1, 9, "Jan 9, 2031"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.date);
        // Forgetting earlier runs makes each case see only its own call to xdg-open.
        bin.forget("xdg-open");
        // Dates read as a short month, the day without padding and the year, as in Jan 9, 2031.
        lastCheckDateTestNow = lastCheckDateTestNoon(c.year, c.month, c.day);
        ASSERT_EQ(v->runEvent("check"), 0);
        // Recorded before the page is asked for.
        EXPECT_EQ(stored(), c.date);
        EXPECT_EQ(title(v), std::string("(last checked on ") + c.date + ")");
        // The opener runs only when the loop is drained, after the date is already stored and
        // shown.
        EXPECT_FALSE(bin.ran("xdg-open"));
        drainLoop();
        ASSERT_TRUE(noChildLeft());
        // The opener passes its url attribute as the only argument.
        EXPECT_EQ(bin.args("xdg-open"),
                  std::vector<std::string>{"https://vendor.example/check?product=qx&version=1.0"});
    }
}

TEST_F(LastCheckDate, WithoutAnOpenerTheDateIsStillRecorded)
{
    ziq::CLastCheckDate* v = link("%date%", false);
    ASSERT_EQ(v->runEvent("check"), 0);
    drainLoop();
    EXPECT_EQ(stored(), "Jun 3, 1993");
    EXPECT_EQ(title(v), "Jun 3, 1993");
    EXPECT_FALSE(bin.ran("xdg-open"));
    // The missing opener is logged, yet check still returns 0 and the date is stored.
    EXPECT_TRUE(tree.logged("Target object not found"));
}

} // namespace
} // namespace ziqtest
