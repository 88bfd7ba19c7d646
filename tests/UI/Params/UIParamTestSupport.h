#pragma once
// UI parameter handles on real parameter bridges: an owner that records
// every report its handles make, a channel-group selector stand-in, and
// handles made as the document loader makes them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Core/AppDataTestSupport.h"
#include "Core/Objects/CSharedAttribute.h"
#include "ParamBridgeTestSupport.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamUpdateHandler.h"

namespace ziqtest {

// An owner in virtual mode: "reg h", "on h", "off h", "upd h <offset>+<count>"
// with h the handle's object name.
class CUIParamRecordingOwner : public ziq::CObject, public ziq::CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "test:ui-param-recording-owner";
    static ziq::CObject* create() { return new CUIParamRecordingOwner; }

    std::vector<std::string> reports;
    // Values of element 0 as the owner reads them when told of a change.
    std::vector<double> seen;
    long failUpdates = 0; // an error to return from updateParamState

    void registerParam(ziq::CUIParam* p) override { reports.push_back("reg " + nameOf(p)); }
    void activateParam(ziq::CUIParam* p) override { reports.push_back("on " + nameOf(p)); }
    void deactivateParam(ziq::CUIParam* p) override { reports.push_back("off " + nameOf(p)); }
    long updateParamState(ziq::CUIParam* p, int offset, int count) override
    {
        reports.push_back("upd " + nameOf(p) + " " + std::to_string(offset) + "+" + std::to_string(count));
        if (failUpdates)
            return ziq::createErrorCode(0, "Sources/Test/Owner", 1, getFullName(), "@ziqstr_Test_fail Refresh failed.");
        return 0;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(reports);
        return out;
    }
    static std::string nameOf(ziq::CUIParam* p)
    {
        std::string const full = narrow(p->getFullName());
        return full.substr(full.rfind('.') + 1);
    }
};

// Stands in for the channel-group selector: keeps an index and announces
// "group-change" with the text it is given.
class CUIParamTestGroupSource : public ziq::CObject, public ziq::CUIParamGroupSource {
public:
    static constexpr char const* Tag = "test:ui-param-group-source";
    static ziq::CObject* create() { return new CUIParamTestGroupSource; }

    int index = 0;
    int getGroupIndex() override { return index; }
    long announce(char const* text)
    {
        ziq::CAttributeMap m;
        m[ziq::CString("index")] = text;
        return sendEvent("group-change", m, false);
    }
};

using UIParamAttrs = std::map<std::string, std::string>;

// ParamBridgeFixture with the handle class, the recording owner "ui.knob",
// the selector stand-in "ui.groupsel" and the application data in a scratch
// folder for shared attributes.
class UIParamFixture : public ParamBridgeFixture {
protected:
    void SetUp() override
    {
        ParamBridgeFixture::SetUp();
        appData.attach(ziq::AppDataLocal);
        ensureClass(ziq::CSharedAttribute::Tag, &ziq::CSharedAttribute::create,
                    &ziq::CSharedAttribute::registerHandlers);
        ensureClass(ziq::CUIParam::Tag, &ziq::CUIParam::create, &ziq::CUIParam::registerHandlers);
        ensureClass(CUIParamRecordingOwner::Tag, &CUIParamRecordingOwner::create, &ziq::CObject::registerHandlers);
        ensureClass(CUIParamTestGroupSource::Tag, &CUIParamTestGroupSource::create, &ziq::CObject::registerHandlers);
        knob = static_cast<CUIParamRecordingOwner*>(build(owner, "knob", CUIParamRecordingOwner::Tag));
        groupsel = static_cast<CUIParamTestGroupSource*>(build(owner, "groupsel", CUIParamTestGroupSource::Tag));
    }

    void TearDown() override
    {
        ParamBridgeFixture::TearDown();
        // No cached item may leak into the next test.
        ziq::AppDataLocal.assignBaseFolder();
    }

    // "ui.global-data.drag-precision" as the editor's document declares it
    // (a local item here).
    ziq::CSharedAttribute* dragPrecision()
    {
        ziq::CObject* data = build(owner, "global-data", "core:object");
        ziq::CAttributeMap m;
        m[ziq::CString("is-global")] = "false";
        m[ziq::CString("attribute")] = "drag-precision";
        m[ziq::CString("def-value")] = "0.8";
        ziq::CSharedAttribute* made = nullptr;
        EXPECT_EQ(data->createChild(made, ziq::CSharedAttribute::Tag, "drag-precision", false, nullptr, &m), 0);
        return made;
    }
    // A shared-attribute handle on it, linked as the document links one.
    static UIParamAttrs dragPrecisionAttrs()
    {
        return {{"shared-attribute", "ui.global-data.drag-precision"},
                {"shared-attribute-value", "{*/ui.global-data.drag-precision drag-precision}"}};
    }
    // Runs the queued updates of shared attributes.
    void settle()
    {
        for (int pass = 0; pass < 3; ++pass) {
            drainLoop();
            for (long code : bridge.deliver(root))
                EXPECT_EQ(code, 0);
        }
    }

    // A handle as the loader makes one: attributes first (handlers
    // deferred), then init, initAttrs, initChilds; the first failure.
    long makeHandle(ziq::CObject* parent, char const* name, UIParamAttrs const& attrs, ziq::CUIParam*& out)
    {
        ziq::CObject* made = add(parent, name, ziq::CUIParam::Tag);
        out = static_cast<ziq::CUIParam*>(made);
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(made->setAttribute(ziq::CString(k.c_str()), ziq::CString(v.c_str()), false), 0) << k;
        long code = made->init();
        if (!code)
            code = made->initAttrs();
        if (!code)
            code = made->initChilds();
        return code;
    }
    ziq::CUIParam* handle(char const* name, UIParamAttrs const& attrs, ziq::CObject* parent = nullptr)
    {
        ziq::CUIParam* h = nullptr;
        EXPECT_EQ(makeHandle(parent ? parent : knob, name, attrs, h), 0) << name;
        return h;
    }

    // "param-change" raised by a bridge as its copy changes.
    static long paramChange(ziq::CParamBridge* b, int group, int offset, int count, bool replacing)
    {
        ziq::CAttributeMap m;
        m[ziq::CString("group")] = group;
        m[ziq::CString("element-offset")] = offset;
        m[ziq::CString("element-count")] = count;
        m[ziq::CString("is-replacing")] = replacing ? 1 : 0;
        return b->sendEvent("param-change", m, false);
    }

    AppDataTree appData;
    CUIParamRecordingOwner* knob = nullptr;
    CUIParamTestGroupSource* groupsel = nullptr;
};

inline ziq::CSubDouble uiParamSub(double v)
{
    ziq::CSubDouble s;
    s[0] = v;
    return s;
}

} // namespace ziqtest
