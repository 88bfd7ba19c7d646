// ziq_plant_settings FOLDER: fills FOLDER, as a user's configuration folder
// (XDG_CONFIG_HOME), with what a musician leaves there by using the editor:
// a default preset, a reverb mode preset of their own, user banks and an
// interface scale of 125 %. scripts/test.sh runs the suite over such a
// folder, which every test must ignore. The items are the product's own
// records, made from its factory bank and mode presets and stored through
// its application data, as the editor stores them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Audio/Registry/CAudioPresetBank.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CAppData.h"
#include "Core/App/CApplication.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"

namespace {

using ziq::CAudioPreset;
using ziq::CAudioPresetBank;
using ziq::CString;

int fail(std::string const& message)
{
    std::fprintf(stderr, "ziq_plant_settings: %s\n", message.c_str());
    return 1;
}

CAudioPreset renamed(CAudioPreset const& preset, char const* name)
{
    CAudioPreset copy = preset;
    CString id, oldName;
    ziq::CAudioParamRegistry::separateIdAndName(preset.name, id, oldName);
    copy.name = id + ":" + name;
    return copy;
}

bool store(char const* item, ziq::CWriteSeqBuffer& out, int blockId)
{
    ziq::CAppData::CByteBuffer bytes;
    out.moveToBuffer(bytes);
    return ziq::AppDataLocal.setData(CString(item), bytes, nullptr, blockId);
}

bool storeList(char const* item, CAudioPresetBank const& bank)
{
    ziq::CWriteSeqBuffer out(2048);
    return out.writeInt32(1) == 0 && bank.exportData(out) == 0 && store(item, out, ziq::BlockIdList);
}

int plant()
{
    CAudioPresetBank factory;
    if (long err = factory.load(CString("FactoryROM.cbf")); err || factory.presets.getItemCount() < 18) {
        ziq::isError(err);
        return fail("cannot read the factory bank");
    }
    ziq::CAppData::CByteBuffer raw;
    ziq::AppDataLocal.getData(CString("mode-presets"), raw, ziq::BlockIdList, false);
    ziq::CMemoryReader in(raw);
    CAudioPresetBank::CBankList modes;
    if (long err = CAudioPresetBank::importList(in, modes);
        err || modes.getItemCount() < 1 || modes[0].presets.getItemCount() < 3) {
        ziq::isError(err);
        return fail("cannot read the mode presets");
    }
    CAudioPreset const& deepMode = modes[0].presets[2];

    // The default preset: "Deep Reverb" with the "Deep" mode, renamed, so
    // that program 0, the mode and a render all differ from the factory's.
    CAudioPreset defaultPreset = renamed(factory.presets[17], "Space88");
    for (auto it = deepMode.items.begin(); it != deepMode.items.end(); ++it)
        defaultPreset.items[CString("modQuendralux.mode-params.") + it->key] = it->value;
    ziq::CWriteSeqBuffer out(2048);
    if (defaultPreset.exportData(out) != 0 ||
        !store(ziq::CAudioParamRegistry::DefPresetItemName, out, ziq::BlockIdPreset))
        return fail("cannot store the default preset");

    CAudioPresetBank userModes;
    userModes.name = CString("");
    userModes.presets[userModes.addItem(CString())] = renamed(deepMode, "User");
    if (!storeList("mode-presets-user", userModes))
        return fail("cannot store the mode presets");

    CAudioPresetBank banks;
    banks.name = CString("My Bank");
    banks.presets[banks.addItem(CString())] = renamed(factory.presets[5], "Big Space");
    banks.presets[banks.addItem(CString())] = renamed(factory.presets[16], "Old Plate");
    if (!storeList("shared-banks", banks))
        return fail("cannot store the user banks");

    if (!ziq::AppDataLocal.setString(CString("ui-scale"), CString("1.25"), nullptr))
        return fail("cannot store the interface scale");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] != '/') {
        std::fputs("usage: ziq_plant_settings FOLDER (an absolute path, used as XDG_CONFIG_HOME)\n", stderr);
        return 2;
    }
    setenv("XDG_CONFIG_HOME", argv[1], 1);
    ziq::CApplication app;
    if (long err = app.init(ziq::CApplication::Creators, ziq::CApplication::Resources)) {
        ziq::isError(err);
        return fail("cannot start the product");
    }
    ziq::Application = &app;
    int const status = plant();
    ziq::CObject::SharedObject.reset(nullptr);
    ziq::Application = nullptr;
    return status;
}
