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

#include "Core/CTimer.h"
#include "Core/MainLoopTestSupport.h"
#include "UI/Params/DynListTestSupport.h"
#include "UI/Resources/ResourceTestSupport.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextTestSupport.h"
#include "UI/ViewTestSupport.h"
#include "UI/Views/CViewCommand.h"

namespace ziqtest {

constexpr double TextViewListRow = 14.0;

// Object "test:textview-list-log": logs the events it gets as their names,
// "popup-result" with its parameters in key order.
class CTextViewListLog : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:textview-list-log";
    static ziq::CObject* create() { return new CTextViewListLog; }
    static constexpr char const* Names[] = {"mouse-enter",      "mouse-exit",         "mouse-move",
                                            "mouse-press",      "mouse-release",      "mouse-release-r",
                                            "selected-paragraph-changed", "paragraph-dbl-clicked",
                                            "reset-auto-click", "tick"};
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

class TextViewListFixture : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ziq::LocalSettings.uiScale = 1.0;
        // Released children and timer ticks go through the main loop, on
        // the manual clock.
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &ziq::CObject::registerHandlers);
        useManualLoopClock();
        drainLoop();
        ui->release();
        ui = add(holder, "ui", CLoopOwner::Tag);
        shared = static_cast<CTestSharedData*>(build(ui, "window-shared-data", CTestSharedData::Tag));
        palette = add(ui, "palette", ziq::CDynamicPalette::Tag);
        ensureClass(ziq::CTextView::Tag, &ziq::CTextView::create, &ziq::CTextView::registerHandlers);
        ensureClass(ziq::CTextView::ParagraphTag, &ziq::CObject::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CViewCommand::Tag, &ziq::CViewCommand::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CTimer::Tag, &ziq::CTimer::create, &ziq::CTimer::registerHandlers);
        ensureClass(CTextViewListLog::Tag, &CTextViewListLog::create, &CTextViewListLog::registerHandlers);
        ensureClass(CDynListTestProvider::Tag, &CDynListTestProvider::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CValueList::Tag, &ziq::CValueList::create, &ziq::CValueList::registerHandlers);
        ensureClass(ziq::CFontObject::Tag, &ziq::CFontObject::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CImageSetObject::Tag, &ziq::CImageSetObject::create,
                    &ziq::CImageSetObject::registerHandlers);
        embedResource("test:mono.fnt", monoFontBytes(GlyphAdvance));
        embedResource("test:mono-sup.fnt", monoFontBytes(SupAdvance));
        embedResource("test:button.is", buttonSetBytes());
        ziq::CObject* sharedRoot = ziq::CObject::SharedObject.get();
        loadTextViewListFont(sharedRoot);
        auto* set = build(add(sharedRoot, "is"), "button", ziq::CImageSetObject::Tag);
        EXPECT_EQ(set->setAttribute("file", "test:button.is", true), 0);

        root = windowRoot("win", {}, ui);
        log = static_cast<CTextViewListLog*>(build(ui, "log", CTextViewListLog::Tag));
        calls().clear();
    }

    void TearDown() override
    {
        drainLoop();
        ViewFixture::TearDown();
    }

    // The five styles of "font.mono", as the text tests load them.
    static void loadTextViewListFont(ziq::CObject* sharedRoot)
    {
        auto* object = static_cast<ziq::CFontObject*>(add(add(sharedRoot, "font"), "mono", ziq::CFontObject::Tag));
        for (char const* style : {"regular", "bold", "italic", "bold-italic", "superscript"}) {
            ziq::CObject* child = add(object, style);
            EXPECT_EQ(child->setAttribute("is-font-style", "true", true), 0);
            EXPECT_EQ(child->setAttribute("file", std::string(style) == "superscript" ? "test:mono-sup.fnt"
                                                                                      : "test:mono.fnt",
                                          true),
                      0);
        }
        EXPECT_EQ(object->init(), 0);
        EXPECT_EQ(object->initAttrs(), 0);
        EXPECT_EQ(object->initChilds(), 0);
    }

    // A text view as the loader makes one, 200 x 200 at the window's
    // origin; `commands` are event names whose commands run the event of
    // the same name on the log.
    ziq::CTextView* textView(char const* name, Attrs attrs, std::vector<char const*> const& commands = {},
                             ziq::CObject* parent = nullptr)
    {
        // The defaults every text view of the product's document declares.
        attrs.insert(attrs.begin(), {{"font-name", "font.mono"},
                                     {"dynamic-list-parent-id", "-1"},
                                     {"text-alignment", "left"},
                                     {"text-source-single-value", "-1"},
                                     {"timer-tag", "core:timer"}});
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
        if (!err && !v->editor.get())
            standInInit(v);
        if (!err)
            err = v->initChilds();
        if (!err && standIn)
            err = standInSources(v);
        EXPECT_EQ(err, 0) << name << ": " << firstLineOf(err);
        if (v->viewArea)
            v->viewArea->totalRect = {0, 0, 200, 200};
        if (v->editor.get())
            v->editor->setWrapWidth(200);
        return v;
    }

    // What the view's own initialisation does, while it is a stand-in.
    void standInInit(ziq::CTextView* v)
    {
        standIn = true;
        v->editor = new ziq::CTextEditor(v);
        EXPECT_EQ(v->editor->setFontObject(static_cast<ziq::CFontObject*>(
                      ziq::CObject::SharedObject.get()->findObjectInternal("font.mono"))),
                  0);
        v->editor->setTextAlignment(ziq::CTextWrapper::AlignLeft);
        v->editor->isParagraphHoverable = v->getBoolAttribute("is-paragraph-hoverable");
        v->editor->isParagraphSelectable = v->getBoolAttribute("is-paragraph-selectable");
        v->editor->isReadOnly = v->getBoolAttribute("is-read-only");
        v->editor->setActiveParagraphPrefix(v->getStringAttribute("active-paragraph-prefix"));
        v->isEditBoxOnClick = v->getBoolAttribute("is-editbox-on-click");
        v->isEditBoxOnSingleClick = v->getBoolAttribute("is-editbox-on-singleclick");
        v->isEditBoxOnDblClick = v->getBoolAttribute("is-editbox-on-dblclick");
        v->doSendSameResult = v->getBoolAttribute("do-send-same-result");
        v->separatorChar = v->getStringAttribute("separator-char");
    }
    static long standInSources(ziq::CTextView* v)
    {
        v->editor->clearParagraphs();
        bool isBound = false;
        if (long err = v->initDynListSource(isBound))
            return err;
        if (isBound)
            return 0;
        v->valueListSource.bindByAttr(v, "text-source", ziq::CString(), nullptr);
        v->valueListSource.listen("values-changed", "text-source-update");
        if (v->valueListSource.get())
            return v->updateFromTextSource();
        ziq::CString const& title = v->getStringAttribute("title");
        if (!title.isEmpty())
            v->editor->addParagraph(title);
        return 0;
    }

    // The view's events the log hears.
    void follow(ziq::CTextView* v)
    {
        for (char const* event : {"selected-paragraph-changed", "paragraph-dbl-clicked"})
            log->listenObject(v->getFullName(), event, event);
    }

    static std::vector<std::string> paragraphs(ziq::CTextView* v)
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

    ziq::CView* root = nullptr;
    CTextViewListLog* log = nullptr;
    bool standIn = false;
};

} // namespace ziqtest
