#pragma once
// Window trees for the benchmarks that draw whole windows: classes
// registered once, objects made and loaded as the document loader does, the
// tree taken down, and the plain fill of a window's pixels they are set
// against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Core/App/CApplication.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyServer.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Windows/CStdEventBridge.h"
#include "UI/Windows/CWindowSharedData.h"

namespace ziqbench {

using BenchAttrs = std::vector<std::pair<char const*, std::string>>;

inline void registerOnce(char const* tag, ziq::CObject::CreateFunction create, ziq::CObject::RegisterFunction handlers)
{
    if (!ziq::CObject::Creators.findNode(tag))
        ziq::CApplication::registerClass({tag, create, handlers});
}

inline void destroyTree(ziq::CObject* o)
{
    for (int i = o->getChildCount() - 1; i >= 0; --i)
        destroyTree(o->getChild(i));
    delete o;
}

// Null when the tag makes nothing.
inline ziq::CObject* made(ziq::CObject* parent, char const* tag, char const* name, BenchAttrs const& attrs,
                          bool withChildren = true)
{
    ziq::CObject* o = nullptr;
    parent->addChild(o, tag, name, false);
    if (!o)
        return nullptr;
    for (auto const& [key, value] : attrs)
        o->setAttribute(key, value.c_str(), false);
    o->init();
    o->initAttrs();
    if (withChildren)
        o->initChilds();
    return o;
}

// The shared root and the tree's root made ready, and under the root "ui",
// a thread owner, with the windows' shared data and the palette; returns "ui".
inline ziq::CObject* makeUITree(ziq::CObject* root, ziq::CObject* shared)
{
    registerOnce(ziq::CStdEventBridge::Tag, &ziq::CStdEventBridge::create, &ziq::CObject::registerHandlers);
    registerOnce(ziq::CWindowSharedData::Tag, &ziq::CWindowSharedData::create,
                 &ziq::CWindowSharedData::registerHandlers);
    registerOnce(ziq::CDynamicPalette::Tag, &ziq::CDynamicPalette::create, &ziq::CDynamicPalette::registerHandlers);
    shared->initRoot();
    ziq::CObject::SharedObject = shared;
    root->initRoot();
    root->setNotifyServer(new ziq::CNotifyServer);
    ziq::CObject* ui = made(root, ziq::CStdEventBridge::Tag, "ui", {});
    made(ui, ziq::CWindowSharedData::Tag, "window-shared-data", {});
    made(ui, ziq::CDynamicPalette::Tag, "palette", {});
    return ui;
}

// A window's pixels (w x h) filled once a frame, row by row.
inline void plainWindowFill(benchmark::State& state, int w, int h)
{
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    uint8_t value = 0;
    for (auto _ : state) {
        ++value;
        for (int y = 0; y < h; ++y) {
            uint8_t* p = pixels.data() + size_t(y) * w * 4;
            for (int x = 0; x < w; ++x, p += 4) {
                p[0] = value;
                p[1] = uint8_t(value + 1);
                p[2] = uint8_t(value + 2);
            }
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace ziqbench
