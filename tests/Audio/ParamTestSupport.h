#pragma once
// Parameter descriptions in tests: a small numeric converter class, and a
// fixture whose shared tree holds converters at "shared::audio.paramcvt".
#include <string>
#include <utility>
#include <vector>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Objects/DocumentTestSupport.h"

namespace ziqtest {

// Reads numbers with '.' or ',' decimals, times its "factor" attribute (1
// when absent): "factor" 1000 reads kilo-units. Linear automation mapping.
class CNumConverter : public ziq::CAudioParamConverter {
public:
    static constexpr char const* Tag = "test:cvt-num";
    static ziq::CObject* create() { return new CNumConverter; }

    long init() override
    {
        if (long err = ziq::CObject::init())
            return err;
        factor = getDoubleAttribute("factor");
        if (factor == 0)
            factor = 1;
        return 0;
    }
    // Reads nothing of its own: the tests must not depend on the base's.
    long initChilds() override { return ziq::CObject::initChilds(); }

    double convertStringToReal(ziq::CAudioParamInfo const& info, int k, ziq::CString const& text,
                               bool* success) const override
    {
        bool ok = false;
        double v = text.getDouble(0, &ok) * factor;
        if (success)
            *success = ok;
        return clamp(info, k, ok ? v : info.minValues[k]);
    }
    double convertStringToRealInit(ziq::CAudioParamInfo const&, int, ziq::CString const& text,
                                   bool* success) const override
    {
        bool ok = false;
        double v = text.getDouble(0, &ok) * factor;
        if (success)
            *success = ok;
        return ok ? v : 0;
    }
    ziq::CString convertRealToString(ziq::CAudioParamInfo const&, int, double real, ziq::CAudioParamData const*,
                                     int) const override
    {
        return ziq::CString::ftos(real / factor, 2);
    }
    double convertAutomationToReal(ziq::CAudioParamInfo const& info, int k, double a) const override
    {
        return info.minValues[k] + (info.maxValues[k] - info.minValues[k]) * a;
    }
    double convertRealToAutomation(ziq::CAudioParamInfo const& info, int k, double r) const override
    {
        return (r - info.minValues[k]) / (info.maxValues[k] - info.minValues[k]);
    }
    double convertAutomationToDisplay(ziq::CAudioParamInfo const& info, int k, double a) const override
    {
        return convertAutomationToReal(info, k, a);
    }

    static double clamp(ziq::CAudioParamInfo const& info, int k, double v)
    {
        double lo = info.minValues[k], hi = info.maxValues[k];
        if (lo > hi)
            std::swap(lo, hi);
        return v < lo ? lo : v > hi ? hi : v;
    }

    double factor = 1;
};

// A description's default groups, and the texts of a name list.
inline std::vector<std::vector<double>> groups(ziq::CAudioParamInfo const& info)
{
    std::vector<std::vector<double>> out;
    for (int g = 0; g < info.defValues.getItemCount(); ++g) {
        auto const& values = info.defValues[g];
        out.emplace_back(values.getData(), values.getData() + values.getSize());
    }
    return out;
}

// What the process factory does for an instance: every global definition
// below `node` describes the collector's parameter of the same name, with
// "audio" replaced by "plugin".
inline void describeGlobalParamsBelow(ziq::CObject* node, ziq::CAudioParamCollector* collector)
{
    for (int i = 0; node && i < node->getChildCount(); ++i) {
        ziq::CObject* child = node->getChild(i);
        if (auto* def = dynamic_cast<ziq::CAudioParamDef*>(child)) {
            ziq::CAudioParamInfo const& info = def->getParamInfo();
            if (info.isGlobal) {
                ziq::CString const name = ziq::CString("plugin") + info.name.substr(5);
                collector->getParam(name)->assignParamInfo(info, nullptr, ziq::CAudioParamDist{});
            }
        }
        describeGlobalParamsBelow(child, collector);
    }
}

inline std::vector<std::string> texts(ziq::CStructArray<ziq::CString, 32> const& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.getItemCount(); ++i)
        out.push_back(narrow(list[i]));
    return out;
}

class ParamFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        ensureClass(CNumConverter::Tag, &CNumConverter::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CAudioParamDef::Tag, &ziq::CAudioParamDef::create, &ziq::CAudioParamDef::registerHandlers);
    }

    // A root with a server of its own that nothing has initialised.
    ziq::CObject* bareRoot()
    {
        auto* r = new ziq::CObject;
        r->initRoot();
        r->setNotifyServer(new ziq::CNotifyServer);
        roots.push_back(r);
        return r;
    }

    // "shared::audio.paramcvt.num", ".khz" (factor 1000) and ".plain", which
    // is no converter.
    void addConverters()
    {
        ziq::CObject* cvt = add(add(shared, "audio"), "paramcvt");
        build(cvt, "num", CNumConverter::Tag);
        ziq::CObject* khz = add(cvt, "khz", CNumConverter::Tag);
        EXPECT_EQ(khz->setAttribute("factor", "1000", false), 0);
        EXPECT_EQ(khz->init(), 0);
        EXPECT_EQ(khz->initAttrs(), 0);
        EXPECT_EQ(khz->initChilds(), 0);
        build(cvt, "plain", "core:object");
    }
};

} // namespace ziqtest
