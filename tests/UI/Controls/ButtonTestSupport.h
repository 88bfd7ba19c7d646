/*
 * Provides the button tests' fixture. After the base controls setup, it registers the button,
 * probe, view-command, value-list, test-parameter and shared-attribute classes. Its helpers then
 * build objects the way a document loads them. made sets each attribute without notifying, then
 * calls init, initAttrs and initChilds in that order, reporting each failing step and still
 * returning the object. activityParam follows the same order by hand. CButtonProbe keeps a log
 * that tests read and clear through take.
 */
#pragma once
// Buttons in the controls' window: a button that records what reaches it
// (the document's commands through its "log" attribute, the pushed-look
// hook, announced choices and popup toggles), its view commands, an
// activity parameter stand-in and item lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Objects/CSharedAttribute.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/DynamicPaletteTestSupport.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CViewCommand.h"

namespace ziqtest {

class CButtonProbe : public ziq::CButton {
public:
    static constexpr char const* Tag = "test:button-probe";
    // Returns a new probe; the caller owns it.
    static ziq::CObject* create() { return new CButtonProbe; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        // The base button handlers come first, then the "log" attribute and the "fail" event are
        // added on top.
        ziq::CButton::registerHandlers(h);
        h.regAttribute("log", &_attrLog);
        h.regEvent("fail", ziq::CPlainEventHandler(&_onFail));
    }
    static long _onFail(ziq::CObject* o)
    {
        // Returns the code made by createErrorCode, carrying the object's full name, on every run
        // of the event.
        return ziq::createErrorCode(0, "tests/UI/Controls", 1, o->getFullName(), "@ziqstr_test_fail Failed.");
    }
    static long _attrLog(ziq::CObject* o, ziq::CAttribute& v)
    {
        // Each write appends the narrowed text to the log; the attribute keeps no value of its
        // own.
        static_cast<CButtonProbe*>(o)->log.push_back(narrow(v.getString()));
        return 0;
    }

    std::vector<std::string> log;

    long updatePushedState(int pushed) override
    {
        // Replaces the base hook without calling it, so only the log line records the pushed
        // state.
        log.push_back("hook " + std::to_string(pushed));
        return 0;
    }
    long onPopupResult(ziq::CAttributeMap& m) override
    {
        // Writes a line such as "result 2", with " combine" and its value added only when the map
        // has a "combine-changes" node.
        std::string line = "result " + std::to_string(m["index"].getInt(-1));
        if (auto* c = m.findNode("combine-changes"))
            line += " combine " + std::to_string(c->value.getInt(-1));
        log.push_back(line);
        return 0;
    }
    long onPopupToggle(ziq::CAttributeMap& m) override
    {
        log.push_back("popup-toggle");
        // After logging, the base handler still runs, so the toggle behaves as it would without
        // the probe.
        return ziq::CButton::onPopupToggle(m);
    }

    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // The swap hands over every line and leaves the log empty for the next step.
        out.swap(log);
        return out;
    }
    // Reports whether the named state is among the button's active states.
    bool shows(char const* state) const { return activeStates.findNode(state) != nullptr; }
};

// The activity parameter's stand-in under a tag of its own, with the
// handlers of a UI parameter.
class CButtonTestParam : public CTestUIParam {
public:
    static constexpr char const* Tag = "test:button-param";
    // Returns a new parameter; the caller owns it.
    static ziq::CObject* create() { return new CButtonTestParam; }
};

class ButtonFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        // ensureClass runs on every SetUp for each of these classes.
        ensureClass(ziq::CButton::Tag, &ziq::CButton::create, &ziq::CButton::registerHandlers);
        ensureClass(CButtonProbe::Tag, &CButtonProbe::create, &CButtonProbe::registerHandlers);
        ensureClass(ziq::CViewCommand::Tag, &ziq::CViewCommand::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CValueList::Tag, &ziq::CValueList::create, &ziq::CValueList::registerHandlers);
        ensureClass(CButtonTestParam::Tag, &CButtonTestParam::create, &ziq::CUIParam::registerHandlers);
        ensureClass(ziq::CSharedAttribute::Tag, &ziq::CSharedAttribute::create,
                    &ziq::CSharedAttribute::registerHandlers);
    }

    CButtonProbe* button(char const* name, Attrs attrs = {})
    {
        // The size is appended after the caller's attributes, so every probe made here gets a
        // width and a height.
        attrs.emplace_back("width", "30");
        attrs.emplace_back("height", "20");
        return control<CButtonProbe>(CButtonProbe::Tag, name, attrs);
    }

    // A command that writes `text` into the button's "log" on `event`.
    void logOn(ziq::CObject* b, char const* event, char const* text = nullptr)
    {
        // Creates a command named "log-<event>" under the button; the text defaults to the event
        // name, so logOn(b, "mouse-press") logs "mouse-press".
        made(b, (std::string("log-") + event).c_str(), ziq::CViewCommand::Tag,
             {{"on-event", event}, {"set-attr", "log"}, {"set-attr-value", text ? text : event}});
    }
    // A command running the button's own event on `on`.
    void runOn(ziq::CObject* b, char const* on, char const* event)
    {
        // The command is named "run-<on>", and its target "." points it at the button itself.
        made(b, (std::string("run-") + on).c_str(), ziq::CViewCommand::Tag,
             {{"on-event", on}, {"run-event", event}, {"run-event-target", "."}});
    }

    // The activity parameter: a simple value that stores its text.
    CButtonTestParam* activityParam(ziq::CObject* b, char const* value = "0", bool active = true)
    {
        ziq::CObject* o = add(b, "ui-param-activity", CButtonTestParam::Tag);
        auto* p = static_cast<CButtonTestParam*>(o);
        // sourceActive is set before init, so initialisation already sees it.
        p->sourceActive = active;
        // Makes the parameter a simple value whose shared attribute starts as value.
        EXPECT_EQ(o->setAttribute("is-simple-attr", "true", false), 0);
        EXPECT_EQ(o->setAttribute("shared-attribute-value", value, false), 0);
        EXPECT_EQ(o->init(), 0);
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
        return p;
    }

    // A value list under the root whose items are `items`.
    ziq::CValueList* items(char const* name, std::vector<char const*> const& texts)
    {
        auto* list = static_cast<ziq::CValueList*>(made(root, name, ziq::CValueList::Tag, {}));
        // The values are set after the list is fully initialised.
        setItems(list, texts);
        return list;
    }
    static void setItems(ziq::CValueList* list, std::vector<char const*> const& texts)
    {
        ziq::CStructArray<ziq::CString, 32> values;
        for (char const* t : texts)
            values.add(ziq::CString(t));
        EXPECT_EQ(list->setValues(values), 0);
    }

    ziq::CObject* made(ziq::CObject* parent, char const* name, char const* tag, Attrs const& attrs)
    {
        ziq::CObject* o = add(parent, name, tag);
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(o->setAttribute(k, v, false), 0) << k;
        EXPECT_EQ(o->init(), 0) << name;
        EXPECT_EQ(o->initAttrs(), 0) << name;
        EXPECT_EQ(o->initChilds(), 0) << name;
        return o;
    }
};

} // namespace ziqtest
