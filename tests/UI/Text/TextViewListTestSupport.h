#pragma once
// Text views used as lists: a window with the stand-in renderer and shared
// data, the monospace test font and the "is.button" set of the text tests,
// computed lists and value lists to fill the views from, and a log that the
// views' commands and events write to.
//
// Each paragraph of one line is 14 pixels high at scale 1 (ascent 11,
// descent 3) and the views wrap at 200 pixels, so paragraph i is hit at
// y = 14 i + 7.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/Threads/CTimer.h"
#include "UI/Params/DynListTestSupport.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextViewTestSupport.h"
#include "UI/Views/CViewCommand.h"

namespace ziqtest {

constexpr double TextViewListRow = 14.0;

// Object "test:textview-list-log": logs the events it gets as their names,
// "popup-result" with its parameters in key order.
class CTextViewListLog : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:textview-list-log";
    static ziq::CObject* create() { return new CTextViewListLog; }
    static constexpr char const* Names[] = {"mouse-enter",
                                            "mouse-exit",
                                            "mouse-move",
                                            "mouse-press",
                                            "mouse-release",
                                            "mouse-release-r",
                                            "selected-paragraph-changed",
                                            "paragraph-dbl-clicked",
                                            "reset-auto-click",
                                            "tick"};
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        registerNotes(h, std::make_index_sequence<std::size(Names)>());
        h.regEvent("popup-result", &_onResult);
    }
    template <size_t... I>
    static void registerNotes(ziq::CObjectHandlers& h, std::index_sequence<I...>)
    {
        (h.regEvent(Names[I], &_onNote<I>), ...);
    }
    template <size_t I>
    static long _onNote(ziq::CObject* o)
    {
        static_cast<CTextViewListLog*>(o)->lines.push_back(Names[I]);
        return 0;
    }
    static long _onResult(ziq::CObject* o, ziq::CAttributeMap& m)
    {
        std::string line = "popup-result";
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it->key != "event-name")
                line += " " + narrow(it->key) + "=" + narrow(it->value.getString());
        static_cast<CTextViewListLog*>(o)->lines.push_back(line);
        return 0;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    std::vector<std::string> lines;
};

class TextViewListFixture : public TextViewFixture {
protected:
    void SetUp() override
    {
        TextViewFixture::SetUp();
        ensureClass(ziq::CViewCommand::Tag, &ziq::CViewCommand::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CTimer::Tag, &ziq::CTimer::create, &ziq::CTimer::registerHandlers);
        ensureClass(CTextViewListLog::Tag, &CTextViewListLog::create, &CTextViewListLog::registerHandlers);
        ensureClass(CDynListTestProvider::Tag, &CDynListTestProvider::create, &ziq::CObject::registerHandlers);
        // Released children and timer ticks go through the main loop, on
        // the manual clock; the lists' windows live under that owner.
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &ziq::CObject::registerHandlers);
        useManualLoopClock();
        drainLoop();
        ui->release();
        ui = add(holder, "ui", CLoopOwner::Tag);
        shared = static_cast<CTestSharedData*>(build(ui, "window-shared-data", CTestSharedData::Tag));
        palette = add(ui, "palette", ziq::CDynamicPalette::Tag);
        root = windowRoot("win", {}, ui);
        log = static_cast<CTextViewListLog*>(build(ui, "log", CTextViewListLog::Tag));
        calls().clear();
    }

    void TearDown() override
    {
        drainLoop();
        TextViewFixture::TearDown();
    }

    // A text view as the loader makes one, 200 x 200 at the window's
    // origin; `commands` are event names whose commands run the event of
    // the same name on the log.
    ziq::CTextView* listView(char const* name, TextViewDoc attrs, std::vector<char const*> const& commands = {},
                             ziq::CObject* parent = nullptr)
    {
        // The defaults every text view of the product's document declares.
        attrs.insert(attrs.begin(), {{"dynamic-list-parent-id", "-1"},
                                     {"selected-paragraph", "-1"},
                                     {"text-alignment", "left"},
                                     {"text-source-single-value", "-1"},
                                     {"timer-tag", "core:timer"}});
        attrs.insert(attrs.begin(), {"font-name", FontPath});
        auto* v = static_cast<ziq::CTextView*>(add(parent ? parent : root, name, ziq::CTextView::Tag));
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(v->setAttribute(key, value, false), 0) << key;
        long err = v->init();
        if (!err)
            err = v->initAttrs();
        for (char const* event : commands) {
            ziq::CObject* c = add(v, (std::string("on-") + event).c_str(), ziq::CViewCommand::Tag);
            EXPECT_EQ(c->setAttribute("on-event", event, false), 0);
            EXPECT_EQ(c->setAttribute("run-event", event, false), 0);
            EXPECT_EQ(c->setAttribute("run-event-target", log->getFullName(), false), 0);
            EXPECT_EQ(c->init(), 0);
            EXPECT_EQ(c->initAttrs(), 0);
            EXPECT_EQ(c->initChilds(), 0);
        }
        if (!err)
            err = v->initChilds();
        EXPECT_EQ(err, 0) << name << ": " << firstLineOf(err);
        if (v->viewArea)
            v->viewArea->totalRect = {0, 0, 200, 200};
        v->editor->setWrapWidth(200);
        return v;
    }

    // The view's events the log hears.
    void follow(ziq::CTextView* v)
    {
        for (char const* event : {"selected-paragraph-changed", "paragraph-dbl-clicked"})
            log->listenObject(v->getFullName(), event, event);
    }

    // "-" marks a disabled paragraph.
    static std::vector<std::string> shownParagraphs(ziq::CTextView* v)
    {
        std::vector<std::string> out;
        v->editor->update();
        for (int i = 0; i < v->editor->getParagraphCount(); ++i) {
            ziq::CTextWrapper::CParagraph const* p = v->editor->getParagraph(i);
            out.push_back((p->isDisabled ? "-" : "") + narrow(p->text));
        }
        return out;
    }

    static long pointer(ziq::CTextView* v, char const* event, double x, double y,
                        std::vector<std::pair<char const*, int>> const& flags = {})
    {
        ziq::CAttributeMap params;
        params["x"] = x;
        params["y"] = y;
        for (auto const& [key, value] : flags)
            params[key] = value;
        return v->runEvent(event, params);
    }
    // A left click on paragraph `row`: press then release.
    static long click(ziq::CTextView* v, int row, bool isDouble = false)
    {
        double const y = row * TextViewListRow + 7.0;
        if (long err = pointer(v, "mouse-press", 20.0, y, {{"is-double-click", isDouble ? 1 : 0}}))
            return err;
        return pointer(v, "mouse-release", 20.0, y);
    }

    CDynListTestProvider* provider(char const* name)
    {
        return static_cast<CDynListTestProvider*>(build(ui, name, CDynListTestProvider::Tag));
    }
    ziq::CValueList* valueList(char const* name, std::vector<char const*> const& entries)
    {
        auto* list = static_cast<ziq::CValueList*>(build(ui, name, ziq::CValueList::Tag));
        ziq::CStructArray<ziq::CString, 32> values;
        for (char const* e : entries)
            values.add(ziq::CString(e));
        EXPECT_EQ(list->setValues(values), 0);
        return list;
    }

    CTextViewListLog* log = nullptr;
};

} // namespace ziqtest
