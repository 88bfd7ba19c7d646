// libFuzzer target: editor messages into the interface base of a whole
// product instance, as its base connector receives them. The bytes are a run
// of messages, each a 16-bit little-endian length and that many bytes; one
// instance takes the whole run, so that messages may build on one another
// (an undo step opened, a listener added, a preset activated).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Core/App/CApplication.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectCreate.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Interface/CParamInterfaceBase.h"
#include "Other/Interface/CParamInterfaceBaseConnector.h"
#include "plugins/Quendralux/ProductInstance.h"

namespace {

// Refused messages are logged; the lines would only slow the run.
class QuietConsole : public ziq::CConsole {
public:
    void echo(char const*) override {}
};

QuietConsole quiet;
std::unique_ptr<ziq::CApplication> app;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ziq::CConsole::Console = &quiet;
    app = std::make_unique<ziq::CApplication>();
    if (ziq::isError(app->init(ziq::CApplication::Creators, ziq::CApplication::Resources)))
        std::abort();
    // The audio core builds instances only while the application exists.
    ziq::Application = app.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 65536)
        return 0;
    ziqtest::ProductInstance instance;
    if (ziq::isError(instance.build()))
        std::abort();
    auto* connector = instance.find<ziq::CParamInterfaceBaseConnector>("plugin.interface-base-connector");
    auto* base = instance.find<ziq::CParamInterfaceBase>("plugin.interface-base");
    if (!connector || !base)
        std::abort();
    // What the plug-in core does once its audio side is up.
    connector->setBaseObject(base);
    size_t at = 0;
    while (at + 2 <= size) {
        size_t const length = data[at] | size_t(data[at + 1]) << 8;
        at += 2;
        size_t const n = length < size - at ? length : size - at;
        ziq::CMemoryReader message(data + at, static_cast<int>(n));
        long const err = connector->processClientData(message);
        ziq::CString text;
        // ZIQ_FUZZ_VERBOSE shows why each message of an input was refused.
        if (ziq::isError(err, text, false) && std::getenv("ZIQ_FUZZ_VERBOSE")) {
            auto const utf8 = text.convertToUTF8();
            std::fprintf(stderr, "%s", reinterpret_cast<char const*>(utf8.getData()));
        }
        instance.collector->distributeEvents();
        at += n;
    }
    return 0;
}
