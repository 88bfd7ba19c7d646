#pragma once
// Value lists, the channel-group selector and audio value lists on real
// parameter bridges and the editor's real interface client: a recorder of
// the events they send, a converter that names values, and lists made as
// the document loader makes them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CValueList.h"
#include "UI/Params/CValueListAudio.h"
#include "UIParamTestSupport.h"

namespace ziqtest {

// "values-changed", "value-list-ready", "group-selector-ready" by name;
// "group-change" as "group-change <index>".
class CValueListTestRecorder : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:value-list-recorder";
    static ziq::CObject* create() { return new CValueListTestRecorder; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        h.regEvent("values-changed", [](ziq::CObject* o) { return note(o, "values-changed"); });
        h.regEvent("value-list-ready", [](ziq::CObject* o) { return note(o, "value-list-ready"); });
        h.regEvent("group-selector-ready", [](ziq::CObject* o) { return note(o, "group-selector-ready"); });
        h.regEvent("group-change", [](ziq::CObject* o, ziq::CAttributeMap& m) {
            auto* self = static_cast<CValueListTestRecorder*>(o);
            self->events.push_back("group-change " + narrow(m[ziq::CString("index")].getString()));
            return 0L;
        });
    }
    // Listens to the object's events of these names.
    void follow(ziq::CObject* object, std::vector<char const*> const& names)
    {
        for (char const* name : names)
            listenObject(object->getFullName(), name, name);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    static long note(ziq::CObject* o, char const* what)
    {
        static_cast<CValueListTestRecorder*>(o)->events.push_back(what);
        return 0;
    }
    std::vector<std::string> events;
};

// Names values: the real value, rounded, indexes "names" (";" between
// names, empty names kept); outside them "Reserve". Without "names" the
// value with two decimals. A text form other than 0 is put in front as
// "<form>:".
class CValueListTestConverter : public CNumConverter {
public:
    static constexpr char const* Tag = "test:cvt-value-list-names";
    static ziq::CObject* create() { return new CValueListTestConverter; }

    long init() override
    {
        if (long err = CNumConverter::init())
            return err;
        ziq::CString const& text = getStringAttribute("names");
        if (!text.isEmpty()) {
            // split drops nothing: "a;;b" has an empty middle name.
            int start = 0;
            for (;;) {
                int const at = text.findChar(';', start);
                names.push_back(text.substr(start, at < 0 ? -1 : at - start));
                if (at < 0)
                    break;
                start = at + 1;
            }
        }
        return 0;
    }
    ziq::CString convertRealToString(ziq::CAudioParamInfo const& info, int k, double real,
                                     ziq::CAudioParamData const* data, int form) const override
    {
        ziq::CString text;
        if (names.empty()) {
            text = CNumConverter::convertRealToString(info, k, real, data, form);
        } else {
            long long const i = ziq::roundHalfAway(real);
            text = i >= 0 && i < (long long)names.size() ? names[size_t(i)] : ziq::CString("Reserve");
        }
        return form ? ziq::CString::itos(form) + ":" + text : text;
    }
    std::vector<ziq::CString> names;
};

using ValueListAttrs = std::map<std::string, std::string>;

class ValueListFixture : public UIParamFixture {
protected:
    void SetUp() override
    {
        UIParamFixture::SetUp();
        ensureClass(ziq::CValueList::Tag, &ziq::CValueList::create, &ziq::CValueList::registerHandlers);
        ensureClass(ziq::CValueListAudio::Tag, &ziq::CValueListAudio::create, &ziq::CValueListAudio::registerHandlers);
        ensureClass(ziq::CParamGroupSelector::Tag, &ziq::CParamGroupSelector::create,
                    &ziq::CParamGroupSelector::registerHandlers);
        ensureClass(CValueListTestRecorder::Tag, &CValueListTestRecorder::create,
                    &CValueListTestRecorder::registerHandlers);
        ensureClass(CValueListTestConverter::Tag, &CValueListTestConverter::create, &ziq::CObject::registerHandlers);
        paramcvt = shared->findObject("audio.paramcvt");
        ASSERT_NE(paramcvt, nullptr);
        events = static_cast<CValueListTestRecorder*>(build(owner, "events", CValueListTestRecorder::Tag));
    }

    // A described bridge "ui.<name>" whose group 0 holds `values`, texts by
    // `names` ("" for numbers), limits `min` to `max`; `more` are further
    // groups.
    ziq::CParamBridge* valueBridge(char const* name, std::vector<double> const& values, char const* names = "",
                                   std::vector<std::vector<double>> const& more = {}, double min = -1000,
                                   double max = 1000)
    {
        std::string const cvtName = std::string("vl-") + name;
        ziq::CObject* cvt = add(paramcvt, cvtName.c_str(), CValueListTestConverter::Tag);
        cvt->setAttribute("names", names, false);
        EXPECT_EQ(cvt->init(), 0);
        std::string const param = std::string("plugin.") + name;
        ziq::CParamBridge* b = makeBridge(name, param.c_str());
        ziq::CAudioParamInfo info = bridgeInfo(param.c_str(), name, min, max, {0}, false);
        info.converterNames.clear();
        info.converterNames.add(ziq::CString(("audio.paramcvt." + cvtName).c_str()));
        EXPECT_EQ(info.parseConverterNames(), 0);
        std::vector<std::vector<double>> groups{values};
        groups.insert(groups.end(), more.begin(), more.end());
        describe(b, info, groups);
        infos[b] = info;
        return b;
    }
    // Replaces group `group` of a bridge made by valueBridge, as the audio
    // side does.
    void setValues(ziq::CParamBridge* b, std::vector<double> const& values, int group = 0)
    {
        update(b, infos[b], group, 0, values, true);
    }

    // A list made as the loader makes one: attributes (handlers deferred),
    // init, their handlers, then `children` adds its document children,
    // then initChilds; the first failure.
    template <class Children>
    long makeList(char const* tag, char const* name, ValueListAttrs const& attrs, Children children, ziq::CObject*& out)
    {
        out = add(owner, name, tag);
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(out->setAttribute(ziq::CString(k.c_str()), ziq::CString(v.c_str()), false), 0) << k;
        events->follow(out, {"values-changed", "value-list-ready", "group-selector-ready", "group-change"});
        long code = out->init();
        if (!code)
            code = out->initAttrs();
        if (!code)
            children(out);
        if (!code)
            code = out->initChilds();
        return code;
    }
    ziq::CValueListAudio* audioList(ValueListAttrs attrs, char const* name = "list")
    {
        attrs.emplace("ui-param-tag", "ui:ui-param");
        ziq::CObject* made = nullptr;
        long const code = makeList(
            ziq::CValueListAudio::Tag, name, attrs, [](ziq::CObject*) {}, made);
        EXPECT_EQ(code, 0) << name;
        for (auto const& line : takeLines(code))
            ADD_FAILURE() << line;
        return dynamic_cast<ziq::CValueListAudio*>(made);
    }

    // The interface client's counts, as the audio side reports them.
    void ioCounts(int ins, int outs, int sidechain)
    {
        reply(Msg("update-io-channel-counts").i32(ins).i32(outs).i32(sidechain).bytes());
    }
    void groupCount(int n) { reply(Msg("update-group-count").i32(n).bytes()); }
    void internalCount(int n) { reply(Msg("update-internal-channel-count").i32(n).bytes()); }

    static std::vector<std::string> entries(ziq::CValueList const* list, bool full = false)
    {
        std::vector<std::string> out;
        auto const& values = list->getValues(full);
        for (int i = 0; i < values.getItemCount(); ++i)
            out.push_back(narrow(values[i]));
        return out;
    }

    ziq::CObject* paramcvt = nullptr;
    CValueListTestRecorder* events = nullptr;
    std::map<ziq::CParamBridge*, ziq::CAudioParamInfo> infos;
};

} // namespace ziqtest
