// Object trees: path lookup, event delivery to direct listeners, attribute
// conversions.
#include <benchmark/benchmark.h>

#include <pthread.h>

#include "Core/App/CApplication.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyServer.h"

using namespace ziq;

namespace {

// Registered below as the "count" event handler; it does nothing and returns 0, so the send
// benchmark measures delivery alone.
long countCall(CObject*)
{
    return 0;
}

class COwner : public CObject {
public:
    static CObject* create() { return new COwner; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        h.regEvent("count", &countCall);
    }
    void own() { setThreadOwner(pthread_self(), nullptr); }
};

// Children are destroyed from the last index down, each before its parent, so no object is deleted
// while it still has children.
void destroyTree(CObject* o)
{
    for (int i = o->getChildCount() - 1; i >= 0; --i)
        destroyTree(o->getChild(i));
    delete o;
}

// root { ui (owner) { panel#0..7 { knob#0..7 } } }
struct CTree {
    CObject* root = new CObject;
    CObject* shared = new CObject;
    CObject* ui = nullptr;

    CTree()
    {
        // The guard lets every benchmark build a CTree while the class is registered only once.
        if (!CObject::Creators.findNode("bench:owner"))
            CApplication::registerClass({"bench:owner", &COwner::create, &COwner::registerHandlers});
        shared->initRoot();
        CObject::SharedObject = shared;
        root->initRoot();
        root->setNotifyServer(new CNotifyServer);
        // ui is null here and used afterwards, so addChild writes the new child into its pointer
        // argument; panel and knob rely on the same.
        root->addChild(ui, "bench:owner", "ui", false);
        static_cast<COwner*>(ui)->own();
        // Eight panels of eight knobs each: 64 knobs, 8 panels and ui, 73 owner objects under
        // root.
        for (int p = 0; p < 8; ++p) {
            CObject* panel = nullptr;
            ui->addChild(panel, "bench:owner", "panel", false);
            for (int k = 0; k < 8; ++k) {
                CObject* knob = nullptr;
                panel->addChild(knob, "bench:owner", "knob", false);
            }
        }
    }
    ~CTree()
    {
        // The tree goes before SharedObject is detached and shared deleted, the reverse of the
        // constructor's order.
        destroyTree(root);
        CObject::SharedObject.detach();
        destroyTree(shared);
    }
};

void BM_FindObjectByPath(benchmark::State& state)
{
    CTree tree;
    CObject* from = tree.root->findObjectInternal("ui.panel#3.knob#5");
    CString const path("^^panel#6.knob#");
    for (auto _ : state)
        benchmark::DoNotOptimize(from->findObjectInternal(path));
}
BENCHMARK(BM_FindObjectByPath);

void BM_SendToDirectListeners(benchmark::State& state)
{
    CTree tree;
    CObject* panel = tree.root->findObjectInternal("ui.panel#2");
    // Arg(1) makes one knob of panel#2 listen for "tick"; Arg(8) makes all eight listen.
    for (int k = 0; k < state.range(0); ++k)
        panel->getChild(k)->listenObject("ui.panel#2", "tick", "count");
    for (auto _ : state)
        benchmark::DoNotOptimize(panel->sendEvent("tick", false));
}
BENCHMARK(BM_SendToDirectListeners)->Arg(1)->Arg(8);

void BM_AttributeTextToDouble(benchmark::State& state)
{
    CString const text("-1234.5678");
    for (auto _ : state) {
        // Built inside the loop, so each iteration times construction, text assignment and
        // conversion together.
        CAttribute a;
        a.assignOptimal(text);
        benchmark::DoNotOptimize(a.getDouble(0.0));
    }
}
BENCHMARK(BM_AttributeTextToDouble);

} // namespace
