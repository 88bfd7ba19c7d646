// Presets and banks as records: factory presets, programs and the live
// state written out; banks read over the session bank; factory presets
// applied as one undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Audio/RegistryTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class RegistryBanksTest : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        startInstance();
    }

    CAudioPreset const& factory(int index) { return master->factoryBank->presets[index]; }

    // The record written by `write`, or the first line of its error.
    template <class F>
    std::string written(F const& write)
    {
        CWriteSeqBuffer out(2048);
        if (long err = write(out))
            return "error: " + firstLine(err);
        AppBytes all;
        out.moveToBuffer(all);
        return textOf(all);
    }

    CAudioPreset presetOf(std::string const& record)
    {
        CAudioPreset preset;
        AppBytes bytes = bytesOf(record);
        CMemoryReader in(bytes);
        EXPECT_EQ(firstLine(preset.importData(in)), "");
        return preset;
    }

    static std::string bankRecord(CAudioPresetBank const& bank)
    {
        CWriteSeqBuffer out(2048);
        EXPECT_EQ(bank.exportData(out), 0);
        AppBytes all;
        out.moveToBuffer(all);
        return textOf(all);
    }

    long activateBank(std::string const& record)
    {
        AppBytes bytes = bytesOf(record);
        CMemoryReader in(bytes);
        return master->activateBank(in, true);
    }
};

TEST_F(RegistryBanksTest, AcquiringPresets)
{
    auto acquire = [&](CAudioParamRegistry* r, bool factoryBank, int index, int group) {
        return written([&](COutputStream& out) { return r->acquirePreset(factoryBank, index, group, out); });
    };
    EXPECT_EQ(acquire(master, true, -1, -1), "error: Invalid preset index -1 specified.");
    EXPECT_EQ(acquire(master, true, 19, -1), "error: Invalid preset index 19 specified.");
    EXPECT_EQ(acquire(master, false, 19, -1), "error: Invalid preset index 19 specified.");
    EXPECT_EQ(acquire(master, true, 3, -1), recordOf(factory(3)));

    // The current program carries the live values; another program what it held.
    edit("modQuendralux.time", 7);
    CAudioPreset current = presetOf(acquire(master, false, -1, -1));
    EXPECT_EQ(current.name, CString("25r3:Default"));
    ASSERT_NE(current.items.findNode(CString("modQuendralux.time")), nullptr);
    EXPECT_NE(textOf(current.items.findNode(CString("modQuendralux.time"))->value.bytes),
              textOf(factory(0).items.findNode(CString("modQuendralux.time"))->value.bytes));
    EXPECT_EQ(current.items.findNode(CString("ab-state")), nullptr); // neither storable nor persistent
    EXPECT_EQ(acquire(master, false, 1, -1), recordOf(factory(1)));
    master->setCurrentProgram(1, nullptr);
    EXPECT_EQ(
        presetOf(acquire(master, false, 0, -1)).items.findNode(CString("modQuendralux.time"))->value.bytes.getSize(),
        current.items.findNode(CString("modQuendralux.time"))->value.bytes.getSize());

    // A registry without programs: the live state under an empty name, one
    // group alone when asked, only members that have it.
    CAudioPreset modeAll = presetOf(acquire(mode, false, 5, -1));
    EXPECT_EQ(modeAll.name, CString());
    EXPECT_EQ(modeAll.items.getItemCount(), 8);
    CAudioPreset group1 = presetOf(acquire(mode, false, 0, 1));
    EXPECT_EQ(group1.items.getItemCount(), 0); // no member holds group 1 yet
}

TEST_F(RegistryBanksTest, AcquiringBanks)
{
    EXPECT_EQ(written([&](COutputStream& out) { return mode->acquireBank(false, out); }),
              "error: Acquiring bank in a non-master registry is an error.");
    std::string const factoryRecord = written([&](COutputStream& out) { return master->acquireBank(true, out); });
    EXPECT_EQ(factoryRecord, bankRecord(*master->factoryBank));

    // The persistent instance name reaches every program.
    CAudioParam* name = param("instance-name");
    name->setStringElement(0, 0, CString("Lead vocal"), nullptr, nullptr, nullptr);
    CAudioPresetBank saved;
    AppBytes bytes = bytesOf(written([&](COutputStream& out) { return master->acquireBank(false, out); }));
    CMemoryReader in(bytes);
    ASSERT_EQ(firstLine(saved.importData(in)), "");
    EXPECT_EQ(saved.name, CString("Session Bank"));
    ASSERT_EQ(saved.presets.getItemCount(), 19);
    std::string const instance = textOf(saved.presets[0].items.findNode(CString("instance-name"))->value.bytes);
    EXPECT_NE(instance.find("Lead vocal"), std::string::npos);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(textOf(saved.presets[i].items.findNode(CString("instance-name"))->value.bytes), instance) << i;
}

TEST_F(RegistryBanksTest, ActivatingBanks)
{
    ChangeListener listener;
    listener.setBridgeBase(master, nullptr);
    edit("modQuendralux.time", 7);

    // No presets: nothing replaced, the live values stay, one event.
    CAudioPresetBank empty;
    ASSERT_EQ(firstLine(activateBank(bankRecord(empty))), "");
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7);
    EXPECT_EQ(listener.sources, std::vector<void const*>{master});

    // A bank beyond a program list's ceiling is refused before its presets
    // are made: 100000 empty presets in 800 KB.
    std::string many = std::string("\0\0\0\0", 4) + std::string("\xA0\x86\x01\0", 4);
    for (int i = 0; i < 100000; ++i)
        many += std::string(8, '\0');
    EXPECT_EQ(firstLine(activateBank(many)), "Bank '' has 100000 presets, more than the 1024 allowed.");
    EXPECT_EQ(master->getProgramName(0), CString("25r3:Default"));

    // A third preset of another registry refuses the whole bank.
    CAudioPresetBank bank;
    for (int i : {2, 1, 3})
        bank.presets.add(factory(i));
    bank.presets[2].name = CString("25r3A:Mode");
    EXPECT_EQ(firstLine(activateBank(bankRecord(bank))), "Incompatible bank.");
    EXPECT_EQ(master->getProgramName(0), CString("25r3:Default"));

    // A damaged item in the program that would become live refuses it too.
    bank.presets[2].name = CString("25r3:Mine");
    CAudioPresetBank damaged = bank;
    CAudioPresetItem& width = damaged.presets[0].items.findNode(CString("modQuendralux.width"))->value;
    width.bytes.increaseCapacity(width.bytes.getSize() - 1);
    EXPECT_NE(firstLine(activateBank(bankRecord(damaged))), "");
    EXPECT_EQ(master->getProgramName(0), CString("25r3:Default"));
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7);

    // So does one in a program that would only be switched to later.
    damaged = bank;
    CAudioPresetItem& later = damaged.presets[2].items.findNode(CString("modQuendralux.width"))->value;
    later.bytes.increaseCapacity(later.bytes.getSize() - 1);
    EXPECT_NE(firstLine(activateBank(bankRecord(damaged))), "");
    EXPECT_EQ(master->getProgramName(2), master->factoryBank->presets[2].name);
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7);

    // Three programs replaced; the current one applied, the rest kept.
    ASSERT_EQ(firstLine(activateBank(bankRecord(bank))), "");
    EXPECT_EQ(master->getProgramName(0), CString("25r3:Warm Hall"));
    EXPECT_EQ(master->getProgramName(2), CString("25r3:Mine"));
    EXPECT_EQ(master->getProgramName(3), CString("25r3:In Your Face")); // kept
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 4.5);
    EXPECT_EQ(text("preset-name"), "Warm Hall");
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
    listener.setBridgeBase(nullptr, nullptr);

    AppBytes bytes = bytesOf(bankRecord(bank));
    CMemoryReader in(bytes);
    EXPECT_EQ(firstLine(mode->activateBank(in, true)), "Activating a bank in a non-master registry is an error.");
}

TEST_F(RegistryBanksTest, FactoryPresetAsOneUndoStep)
{
    master->activateFactoryPreset(19);
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
    master->activateFactoryPreset(2);
    EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:Warm Hall"));
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 4.5);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "ROM preset activate"}));
    undo->setUndoHistoryPos(0, true);
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 3.0);
    // The factory bank itself is only read.
    EXPECT_EQ(master->sessionBank->presets[0].items.findNode(CString("modQuendralux.time"))->value.bytes.getSize(),
              factory(0).items.findNode(CString("modQuendralux.time"))->value.bytes.getSize());
}

} // namespace
