// A/B comparison through the shadow preset with its own undo history, and
// the user's default preset as the reset values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Audio/RegistryTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Fixture that starts an instance before each test, so master, mode, undo and the modQuendralux
// parameters that value() reads exist; the helpers record undo steps and feed preset records to
// the master.
class RegistryShadowTest : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        startInstance();
    }

    // Creates a named undo step, lets edit() record the change into it, then adds it to the
    // history so it shows in history() as an entry of its own.
    void editWithUndo(std::string const& rel, double v, char const* stepName)
    {
        auto* step = new CAudioParamUndoData(CString(stepName), false, -1);
        edit(rel, v, step);
        undo->addUndoData(step, nullptr);
    }

    // Turns the record text into bytes and passes them through a memory reader to
    // setDefaultPreset.
    void setDefault(std::string const& record)
    {
        AppBytes bytes = bytesOf(record);
        CMemoryReader in(bytes);
        master->setDefaultPreset(in);
    }
};

TEST_F(RegistryShadowTest, ExchangeSwapsValuesAndUndoHistories)
{
    // The first exchange swaps with a copy of the live state.
    master->exchangeShadowPreset();
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 3.0);
    EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:Default"));

    // updateShadowPreset stores this state (time 5 with "A edit") as the shadow, and B's edits go
    // on from it.
    editWithUndo("modQuendralux.time", 5, "A edit");
    master->updateShadowPreset();
    editWithUndo("modQuendralux.time", 7, "B edit");
    // These two are changed after the update, and the checks after the exchange show they keep
    // their live values instead of being swapped.
    edit("ab-state", 1);
    param("instance-name")->setStringElement(0, 0, CString("Kept"), nullptr, nullptr, nullptr);

    master->exchangeShadowPreset();
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 5);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "A edit"}));
    EXPECT_DOUBLE_EQ(value("ab-state"), 1);
    EXPECT_EQ(text("instance-name"), "Kept");

    // Swapping back brings B's time 7 and its three-entry history; undoing to position 1 shows the
    // history still drives the live values.
    master->exchangeShadowPreset();
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "A edit", "B edit"}));
    undo->setUndoHistoryPos(1, true);
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 5);
}

TEST_F(RegistryShadowTest, DefaultPresetBecomesTheResetValues)
{
    CAudioPreset preset = master->factoryBank->presets[2]; // "Warm Hall": time 4.5
    edit("modQuendralux.time", 7);
    edit("modQuendralux.mode-params.op-count", 40);
    setDefault(recordOf(preset).substr(0, 30)); // truncated: nothing
    setDefault(recordOf(preset));
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7); // current values untouched
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});

    // The stored default is applied as one "Master reset" step: time becomes 4.5, op-count goes
    // back to 24.
    master->activateDefaultPreset();
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 4.5);
    EXPECT_DOUBLE_EQ(value("modQuendralux.mode-params.op-count"), 24); // keeps the reset value it had
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Master reset"}));
    // One undo step restores both edits, 7 and 40.
    undo->setUndoHistoryPos(0, true);
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7);
    EXPECT_DOUBLE_EQ(value("modQuendralux.mode-params.op-count"), 40);

    // Registries without programs do neither.
    AppBytes bytes = bytesOf(recordOf(master->factoryBank->presets[1]));
    CMemoryReader in(bytes);
    mode->setDefaultPreset(in);
    mode->activateDefaultPreset();
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7);
}

} // namespace
