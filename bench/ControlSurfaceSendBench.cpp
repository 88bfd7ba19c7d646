// One drag step of a control surface over a 256-point layer: every point
// moved and marked, then one sendLayerUpdates writes the x, y and bandwidth
// parameters. The changes reach a real interface client (no audio side
// behind it) and echo back into the point records as they would in the
// editor, with the layer's echo held as during a drag. The counter
// "changes" is the number of parameter changes one step sends.
#include <benchmark/benchmark.h>

#include <string>

#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CTimer.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Controls/Surface/CControlSurfaceLayer.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "WindowBenchSupport.h"

using namespace ziq;
using ziqbench::made;
using ziqbench::registerOnce;

namespace {

constexpr int CSBenchPoints = 256;

// Counts the parameter changes the bridges echo.
class CControlSurfaceBenchCounter : public CObject {
public:
    static constexpr char const* Tag = "bench:cs-change-counter";
    static CObject* create() { return new CControlSurfaceBenchCounter; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        h.regEvent("changed", [](CObject* o) {
            ++static_cast<CControlSurfaceBenchCounter*>(o)->count;
            return 0L;
        });
    }
    long count = 0;
};

struct CControlSurfaceBenchTree {
    CObject* root = new CObject;
    CObject* shared = new CObject;
    CControlSurface* surface = nullptr;
    CControlSurfaceBenchCounter* counter = nullptr;

    CControlSurfaceBenchTree()
    {
        registerOnce(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        registerOnce("audio:cvt-real", &CAudioParamConverterReal::create, &CAudioParamConverterReal::registerHandlers);
        registerOnce(CAudioInterfaceClient::Tag, &CAudioInterfaceClient::create,
                     &CAudioInterfaceClient::registerHandlers);
        registerOnce(CParamBridge::Tag, &CParamBridge::create, &CParamBridge::registerHandlers);
        registerOnce(CUIParam::Tag, &CUIParam::create, &CUIParam::registerHandlers);
        registerOnce(CControlSurface::Tag, &CControlSurface::create, &CControlSurfaceEvents::registerHandlers);
        registerOnce(CControlSurfaceLayer::Tag, &CControlSurfaceLayer::create, &CControlSurfaceLayer::registerHandlers);
        registerOnce(CControlSurfaceBenchCounter::Tag, &CControlSurfaceBenchCounter::create,
                     &CControlSurfaceBenchCounter::registerHandlers);
        CObject* ui = ziqbench::makeUITree(root, shared);
        made(made(made(shared, "core:object", "audio", {}), "core:object", "cvt", {}), "audio:cvt-real", "real", {});
        made(ui, CAudioInterfaceClient::Tag, "interface-client", {});
        counter = static_cast<CControlSurfaceBenchCounter*>(made(ui, CControlSurfaceBenchCounter::Tag, "counter", {}));
        for (char const* name : {"x", "y", "bw"})
            bridge(ui, name);
        // Without the editor's timer template the view's own timers are not
        // made; nothing here needs them.
        surface = static_cast<CControlSurface*>(made(ui, CControlSurface::Tag, "cs", {}, false));
        CObject* layer = made(surface, CControlSurfaceLayer::Tag, "layer",
                              {{"name", "curve"}, {"is-editable", "true"}, {"is-sorted", "true"}}, false);
        for (char const* name : {"x", "y", "bw"}) {
            std::string const slot = std::string("ui-param-") + name;
            made(layer, CUIParam::Tag, slot.c_str(), {{"name", slot}, {"bridge", std::string("ui.") + name}});
        }
        made(layer, CUIParam::Tag, "ui-param-count",
             {{"name", "ui-param-count"}, {"is-simple-attr", "true"}, {"shared-attribute-value", "256"}});
        layer->initChilds();
        surface->initChilds();
    }

    // A bridge whose description and values are given as the audio side
    // would give them: one number per element, 0 to 1, 256 elements.
    void bridge(CObject* ui, char const* name)
    {
        auto* b = static_cast<CParamBridge*>(
            made(ui, CParamBridge::Tag, name,
                 {{"interface-client", "^interface-client"}, {"param", std::string("p.") + name}}));
        CAudioParamInfo& info = b->paramInfo;
        info.isDefined = true;
        info.elementSize = 1;
        info.dataType = CAudioParamInfo::DataReal;
        info.minValues.add(0.0);
        info.maxValues.add(1.0);
        info.converterNames.add(CString("audio.cvt.real"));
        info.parseConverterNames();
        CAudioParamStorageInfo layout;
        layout.elementSize = 1;
        layout.dataType = CAudioParamInfo::DataReal;
        double values[CSBenchPoints];
        for (int i = 0; i < CSBenchPoints; ++i)
            values[i] = double(i) / CSBenchPoints;
        for (int group : {int(CAudioParamStorage::DefaultsGroup), 0}) {
            CAudioParamChangeData change;
            change.group = group;
            change.firstElement = 0;
            change.elementCount = CSBenchPoints;
            change.isSetCount = true;
            change.info = layout;
            change.values = values;
            b->onParamChange(change);
        }
        counter->listenObject(b->getFullName(), "param-change", "changed");
    }

    ~CControlSurfaceBenchTree()
    {
        ziqbench::destroyTree(root);
        CObject::SharedObject.detach();
        ziqbench::destroyTree(shared);
    }
};

void BM_ControlSurfaceDragStep(benchmark::State& state)
{
    CControlSurfaceBenchTree tree;
    CControlSurface* cs = tree.surface;
    auto& layer = cs->layers[0];
    if (layer.pointCount != CSBenchPoints) {
        state.SkipWithError("the layer did not get its points");
        return;
    }
    cs->holdEditableLayers();
    double step = 0.0;
    long changes = 0;
    for (auto _ : state) {
        step = step > 0.5 ? 0.0 : step + 0.001;
        for (int i = 0; i < CSBenchPoints; ++i) {
            auto* p = layer.getPoint(i);
            p->x = double(i) / CSBenchPoints * 0.5 + step;
            p->y = step;
            cs->updateLayerPoint({0, i});
        }
        long const before = tree.counter->count;
        cs->sendLayerUpdates();
        changes = tree.counter->count - before;
    }
    cs->doUnholdEditableLayers();
    state.counters["changes"] = double(changes);
    state.counters["points"] = CSBenchPoints;
}
BENCHMARK(BM_ControlSurfaceDragStep);

} // namespace
