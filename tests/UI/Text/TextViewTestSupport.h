#pragma once
// Text views in a window of the view tests: the text view class and its
// paragraph children registered, the monospace font "shared::font.mono"
// (ascent 11, descent 3, advance 10 at scale 1), and views loaded as the
// document loader does.
#include <string>
#include <utility>
#include <vector>

#include "UI/Params/CValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace ziqtest {

// A view's document attributes, in document order.
using TextViewDoc = std::vector<std::pair<char const*, char const*>>;

class TextViewFixture : public ViewFixture {
protected:
    // Document children: tag and "content".
    using Children = std::vector<std::pair<char const*, char const*>>;

    static constexpr char const* FontPath = "shared::font.mono";

    void SetUp() override
    {
        ViewFixture::SetUp();
        ziq::LocalSettings.uiScale = 1.0;
        ensureClass(ziq::CTextView::Tag, &ziq::CTextView::create, &ziq::CTextView::registerHandlers);
        ensureClass(ziq::CTextView::ParagraphTag, &ziq::CObject::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CTextView::BreakTag, &ziq::CObject::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CValueList::Tag, &ziq::CValueList::create, &ziq::CValueList::registerHandlers);
        fontObject = addTextResources();
        root = windowRoot("win");
    }

    // A text view under `parent` (the window's root view by default) with
    // the font, then `attrs`, loaded as the loader does: attributes stored,
    // init, the held-back handlers, the children, initChilds. The first
    // failing step's code goes to `err`; without it a failure fails the test.
    ziq::CTextView* textView(char const* name, TextViewDoc attrs = {}, Children const& children = {},
                             long* err = nullptr, ziq::CObject* parent = nullptr)
    {
        attrs.insert(attrs.begin(), {"font-name", FontPath});
        auto* v = static_cast<ziq::CTextView*>(add(parent ? parent : root, name, ziq::CTextView::Tag));
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(v->setAttribute(key, value, false), 0);
        long e = v->init();
        if (!e)
            e = v->initAttrs();
        for (size_t i = 0; !e && i < children.size(); ++i) {
            ziq::CObject* child = add(v, ("c" + std::to_string(i)).c_str(), children[i].first);
            e = child->setAttribute("content", children[i].second, false);
            if (!e)
                e = child->init();
            if (!e)
                e = child->initAttrs();
            if (!e)
                e = child->initChilds();
        }
        if (!e)
            e = v->initChilds();
        if (err)
            *err = e;
        else
            EXPECT_EQ(e, 0) << name << ": " << firstLineOf(e);
        return v;
    }

    // The first line of the error of setting the attribute now; empty on
    // success.
    static std::string set(ziq::CObject* o, char const* name, char const* value)
    {
        return firstLineOf(o->setAttribute(name, value, true));
    }

    static std::vector<std::string> paragraphs(ziq::CTextView* v)
    {
        std::vector<std::string> out;
        v->editor->update();
        for (int i = 0; i < v->editor->getParagraphCount(); ++i)
            out.push_back(narrow(v->editor->getParagraph(i)->text));
        return out;
    }

    ziq::CView* root = nullptr;
    ziq::CFontObject* fontObject = nullptr;
};

} // namespace ziqtest
