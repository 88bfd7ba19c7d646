// Programs of the master registry: switching with the live state stored and
// one undo history per program, renaming, names with colons in the display
// name, and the preset-name parameter followed through the name bridge.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Audio/Params/CAudioParamUndoData.h"
#include "Audio/RegistryTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class RegistryProgramTest : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        startInstance();
        listener.setBridgeBase(master, nullptr);
    }
    void TearDown() override
    {
        listener.setBridgeBase(nullptr, nullptr);
        RegistryFixture::TearDown();
    }

    // An edit recorded as an undo step of its own.
    void editWithUndo(std::string const& rel, double v, char const* stepName)
    {
        auto* step = new CAudioParamUndoData(CString(stepName), false, -1);
        edit(rel, v, step);
        undo->addUndoData(step, nullptr);
    }

    // Writes the preset-name parameter as an editor would.
    void writeName(char const* text, int group = 0, void* source = &editorTag)
    {
        param("preset-name")->setStringElement(group, 0, CString(text), source, nullptr, nullptr);
    }

    ChangeListener listener;
    static inline int editorTag = 0;
    int hostTag = 0;
};

TEST_F(RegistryProgramTest, InvalidSwitchesChangeNothing)
{
    edit("modQuendralux.time", 7);
    for (int program : {0, -1, 19, 100}) {
        master->setCurrentProgram(program, &hostTag);
        EXPECT_EQ(master->getCurrentProgram(), 0) << program;
    }
    EXPECT_TRUE(listener.sources.empty());
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7);
    // Only the master has programs.
    mode->setCurrentProgram(1, &hostTag);
    EXPECT_EQ(mode->getCurrentProgram(), 0);
}

TEST_F(RegistryProgramTest, EachProgramKeepsItsEditsAndItsUndoHistory)
{
    editWithUndo("modQuendralux.time", 7, "Time change");
    editWithUndo("modQuendralux.width", 0.3, "Width change");
    undo->setUndoHistoryPos(1, true); // width back, a redo step left

    master->setCurrentProgram(1, &hostTag);
    EXPECT_EQ(master->getCurrentProgram(), 1);
    EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:Bright Studio"));
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 1.2);
    EXPECT_EQ(text("preset-name"), "Bright Studio");
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"}); // entered the first time
    EXPECT_EQ(listener.sources, std::vector<void const*>{&hostTag});
    editWithUndo("modQuendralux.time", 2, "Time in program 1");

    master->setCurrentProgram(0, &hostTag);
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7); // stored when left
    EXPECT_DOUBLE_EQ(value("modQuendralux.width"), 0.75);
    int position = -1;
    EXPECT_EQ(history(&position), (std::vector<std::string>{"Undo history start", "Time change", "Width change"}));
    EXPECT_EQ(position, 1);
    // The restored history still works on program 0's values.
    undo->setUndoHistoryPos(2, true);
    EXPECT_DOUBLE_EQ(value("modQuendralux.width"), 0.3);

    master->setCurrentProgram(1, &hostTag);
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 2);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Time in program 1"}));
    EXPECT_EQ(listener.sources.size(), 3u);
}

TEST_F(RegistryProgramTest, RenamingTheCurrentProgramIsOneUndoStep)
{
    // The product keeps the preset name out of presets and undo steps.
    master->setPresetName(0, CString("Hall: Large"), &hostTag);
    EXPECT_EQ(master->getProgramName(0), CString("25r3:Hall: Large"));
    EXPECT_EQ(text("preset-name"), "Hall: Large");
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
    EXPECT_EQ(listener.sources, std::vector<void const*>{&hostTag});

    // A document that stores it: one step, whose undo renames the program
    // back through the name bridge.
    CAudioParam* name = param("preset-name");
    {
        CSyncKeeper hold(name->sync);
        name->info.isPersistent = true;
    }
    master->setPresetName(0, CString("Hall: Larger"), &hostTag);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Program name change"}));
    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ(text("preset-name"), "Hall: Large");
    EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:Hall: Large"));
    EXPECT_EQ(listener.sources, (std::vector<void const*>{&hostTag, &hostTag, master}));
    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:Hall: Larger"));
    listener.sources.clear();

    // Another program: renamed alone, no step, the parameter untouched.
    master->setPresetName(3, CString("Mine"), &hostTag);
    EXPECT_EQ(master->getProgramName(3), CString("25r3:Mine"));
    EXPECT_EQ(text("preset-name"), "Hall: Larger");
    EXPECT_EQ(history().size(), 2u);
    EXPECT_EQ(listener.sources.size(), 1u);

    // Out of range: nothing.
    master->setPresetName(19, CString("X"), &hostTag);
    master->setPresetName(-1, CString("X"), &hostTag);
    EXPECT_EQ(listener.sources.size(), 1u);

    CStructArray<CString, 32> names;
    int current = -1;
    master->getPresetNames(false, names, current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(texts(names)[0], "25r3:Hall: Larger");
    EXPECT_EQ(texts(names)[3], "25r3:Mine");
    master->getPresetNames(true, names, current);
    EXPECT_EQ(current, -1);
    EXPECT_EQ(texts(names)[0], "25r3:Default");
}

TEST_F(RegistryProgramTest, EditorWritesOfThePresetNameRenameTheProgram)
{
    writeName("My Hall: take 2");
    EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:My Hall: take 2"));
    EXPECT_EQ(listener.sources, std::vector<void const*>{master});

    writeName("Other group", 1);             // not group 0
    writeName("By the registry", 0, master); // the registry's own write
    EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:My Hall: take 2"));
    EXPECT_EQ(listener.sources.size(), 1u);
}

TEST_F(RegistryProgramTest, NameBridgeNeverWaitsForTheRegistry)
{
    {
        // Another thread holds the registry while the editor writes the name.
        CAudioParamRegistry::CRegistryLock busy(*master);
        std::thread editor([this] { writeName("Written meanwhile"); });
        editor.join(); // returns although the registry is held
        EXPECT_EQ(master->getProgramName(0), CString("25r3:Default"));
    }
    // Made by the holder as it let go.
    EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:Written meanwhile"));
    EXPECT_EQ(listener.sources, std::vector<void const*>{master});
}

} // namespace
