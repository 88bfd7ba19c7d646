// libFuzzer target: any bytes given to the definition-document loader end in
// a loaded tree or an error code, and so does making an instance of every
// template of a loaded tree. The first byte chooses in-place reading (as an
// embedded resource) or a memory stream (copied) and whether the root is
// initialised; the rest is the document.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Threads/CNotifyServer.h"

namespace {

void instantiateAll(ziq::CObject* o)
{
    auto const& templates = o->getTemplateMap();
    int const count = templates.getItemCount();
    auto names = std::make_unique<ziq::CString[]>(size_t(count) + 1);
    int n = 0;
    for (auto it = templates.begin(); it != templates.end(); ++it)
        names[n++] = it->key;
    for (int i = 0; i < n; ++i) {
        ziq::CObject* made = nullptr;
        (void)ziq::isError(o->createChild(made, names[i], "instance", true, nullptr, nullptr));
    }
    // An instance's templates lie strictly inside its own body: this ends.
    for (int i = 0; i < o->getChildCount(); ++i)
        instantiateAll(o->getChild(i));
}

ziq::CObject* newRoot(bool withServer)
{
    auto* root = new ziq::CObject;
    root->initRoot();
    root->setNotifyServer(withServer ? new ziq::CNotifyServer : nullptr);
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    // Objects initialised without a shared tree turn read-only.
    if (!ziq::CObject::SharedObject.get())
        ziq::CObject::SharedObject = newRoot(false);

    bool const inPlace = data[0] & 1;
    bool const doInit = data[0] & 2;
    size_t const length = size - 1;
    // An exact copy, so that a read past its end is seen.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
    if (length)
        std::memcpy(bytes.get(), data + 1, length);

    ziq::CObject* root = newRoot(true);
    long err = 0;
    if (inPlace) {
        ziq::CString const name("fuzz-document.xml");
        ziq::CResourceReader::MemoryResList[name] = {bytes.get(), int(length)};
        err = root->loadXMLData(name, doInit);
        ziq::CResourceReader::MemoryResList.erase(name);
    } else {
        ziq::CMemoryReader reader(bytes.get(), int(length));
        err = root->loadXMLDataFrom(reader, doInit);
    }
    if (!ziq::isError(err))
        instantiateAll(root);
    // In-place template bodies point into the bytes: the tree goes first.
    root->release();
    return 0;
}
