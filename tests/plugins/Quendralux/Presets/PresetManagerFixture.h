#pragma once
// The product's preset manager windows over an instance and its interface
// client, with the application data in a scratch folder: the fixture the
// preset manager's tests share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/AppDataTestSupport.h"
#include "Core/FileTestSupport.h"
#include "Core/LogCapture.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Core/StringTestSupport.h"
#include "Platform/CPlatFileChooser.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "plugins/Quendralux/ProductEditorFixture.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

constexpr uintptr_t PresetManagerHostWindow = 0x4a00021;

// A bank of `count` presets named "<id>:<prefix><i>".
inline CAudioPresetBank presetManagerBank(char const* name, int count, char const* prefix = "P",
                                          char const* id = "25r3")
{
    CAudioPresetBank bank;
    bank.name = CString(name);
    for (int i = 0; i < count; ++i)
        bank.addItem(CString(id) + ":" + prefix + CString::itos(i));
    return bank;
}

// The "alst" payload of the banks.
inline std::string presetManagerList(std::vector<CAudioPresetBank> const& banks)
{
    CWriteSeqBuffer out(2048);
    EXPECT_EQ(out.writeInt32(int(banks.size())), 0);
    for (auto const& b : banks)
        EXPECT_EQ(b.exportData(out), 0);
    CAppData::CByteBuffer bytes;
    out.moveToBuffer(bytes);
    return std::string(reinterpret_cast<char const*>(bytes.getData()), size_t(bytes.getSize()));
}

inline CAppData::CByteBuffer presetManagerBytes(std::string const& text)
{
    CAppData::CByteBuffer b;
    b.reset(int(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        b[int(i)] = static_cast<unsigned char>(text[i]);
    return b;
}

inline std::vector<std::string> presetManagerRows(CTextView* list)
{
    std::vector<std::string> rows;
    if (!list || list->isShowingNoItemsTitle)
        return rows;
    list->editor->update();
    for (int i = 0; i < list->editor->getParagraphCount(); ++i)
        rows.push_back(narrow(list->editor->getParagraph(i)->text));
    return rows;
}

// Fails every write once `room` bytes were taken.
class PresetManagerFailingBuffer : public CWriteSeqBuffer {
public:
    explicit PresetManagerFailingBuffer(int room) : CWriteSeqBuffer(2048), room(room) {}
    long write(void const* buffer, int count) override
    {
        if (count > room)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString(), "@test_Full The disk is full.");
        room -= count;
        return CWriteSeqBuffer::write(buffer, count);
    }
    int room;
};

class ProductPresetManager : public ProductVST3 {
protected:
    void SetUp() override
    {
        ProductVST3::SetUp();
        CAudioEditorUI::install(&CEditorMainWindow::instance());
        mainLoop().setMainThread();
        useManualLoopClock();
        drainLoop();
        CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        CPlatHeadlessWindowBackend::instance().reset();
    }
    void TearDown() override
    {
        closeEditor();
        CPlatFileChooser::attachBackend(nullptr);
        CAudioEditorUI::install(nullptr);
        ProductVST3::TearDown();
    }

    void openEditor()
    {
        view = static_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(PresetManagerHostWindow), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        drainLoop();
        button =
            dynamic_cast<CView*>(view->getEditorRoot()->findObject(CString("ui.main-window.window-status.presets")));
        ASSERT_NE(button, nullptr);
    }
    void closeEditor()
    {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
            view = nullptr;
        }
        drainLoop();
    }

    // The window the "Presets" button opens, or another template opened
    // from it with extra creation attributes.
    CPresetManager* open(char const* tag = "ui:win-preset-manager", CAttributeMap extra = {})
    {
        if (!view)
            openEditor();
        if (!button)
            return nullptr;
        if (std::string(tag) == "ui:win-preset-manager" && extra.getItemCount() == 0) {
            CAttributeMap params;
            EXPECT_EQ(button->runEvent("mouse-press", params), 0);
            EXPECT_EQ(button->runEvent("mouse-release", params), 0);
        } else {
            extra["popup-tag"] = tag;
            EXPECT_EQ(button->runEvent("popup-toggle", extra), 0);
        }
        runLoopFor(0.2);
        drainLoop();
        for (int i = button->getChildCount() - 1; i >= 0; --i)
            if (auto* w = dynamic_cast<CPresetManager*>(button->getChild(i)))
                return w;
        return nullptr;
    }

    static void store(char const* item, std::string const& payload)
    {
        ASSERT_TRUE(AppDataLocal.setData(CString(item), presetManagerBytes(payload), nullptr, BlockIdList));
    }
    std::string itemFile(char const* item) const { return readFile(folder.path("config") + "/" + userSub + item); }

    // Selects the bank row, refreshes as a click would, then the preset row.
    static void choose(CPresetManager* m, int b, int p)
    {
        if (m->bankList)
            m->bankList->editor->selectParagraph(b);
        ASSERT_EQ(m->onPresetUpdate(), 0);
        m->presetList->editor->selectParagraph(p);
        // A refresh selects a row; none is a choice of its own.
        if (b == -1 && m->bankList)
            m->bankList->editor->selectParagraph(-1);
        ASSERT_EQ(m->updateButtons(), 0);
    }
    // "0" or "1" per button, in button order; "-" for a button the window
    // lacks.
    static std::string disabledButtons(CPresetManager* m)
    {
        std::string out;
        for (CView* b : m->buttons)
            out += !b ? '-' : b->getIsDisabled() ? '1' : '0';
        return out;
    }

    // The message window a failure opened on the window, as "title: text",
    // closed again; "" when none is open.
    std::string takeMessage(CPresetManager*) { return takeMessageIn(view->getEditorRoot()); }
    // A click on the button, the loop run after it; the release's result.
    static long click(CObject* button)
    {
        if (!button)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString(), "@test_NoButton No such button.");
        CAttributeMap params;
        EXPECT_EQ(button->runEvent("mouse-press", params), 0);
        long const err = button->runEvent("mouse-release", params);
        runLoopFor(0.2);
        drainLoop();
        return err;
    }
    // Runs the window's event with the entries given.
    static long run(CPresetManager* m, char const* event, CAttributeMap params = {})
    {
        return m->runEvent(event, params);
    }
    // The user bank's presets as "id:name" joined by ','.
    static std::string bankText(CPresetManager* m, int bank)
    {
        std::string out;
        if (bank >= m->sharedBanks.getItemCount())
            return "-";
        for (int i = 0; i < m->sharedBanks[bank].presets.getItemCount(); ++i)
            out += (i ? "," : "") + narrow(m->sharedBanks[bank].presets[i].name);
        return out;
    }
    // The names of the user banks joined by ','.
    static std::string bankNames(CPresetManager* m)
    {
        std::string out;
        for (int i = 0; i < m->sharedBanks.getItemCount(); ++i)
            out += (i ? "," : "") + narrow(m->sharedBanks[i].name);
        return out;
    }
    // A preset file (or bank file) holding the record.
    static void writePresetFile(std::string const& path, CAudioPreset const& preset)
    {
        CWriteSeqBuffer out(2048);
        ASSERT_EQ(preset.exportData(out), 0);
        CAppData::CByteBuffer bytes;
        out.moveToBuffer(bytes);
        writeFile(path, blockOf(std::string(reinterpret_cast<char const*>(bytes.getData()), size_t(bytes.getSize())),
                                BlockIdPreset));
    }
    static void writeBankFile(std::string const& path, CAudioPresetBank const& bank)
    {
        CWriteSeqBuffer out(2048);
        ASSERT_EQ(bank.exportData(out), 0);
        CAppData::CByteBuffer bytes;
        out.moveToBuffer(bytes);
        writeFile(path, blockOf(std::string(reinterpret_cast<char const*>(bytes.getData()), size_t(bytes.getSize())),
                                BlockIdBank));
    }
    // The dialog's answer, as the file dialog gives it.
    static CAttributeMap chosen(std::string const& path)
    {
        CAttributeMap params;
        size_t const slash = path.rfind('/');
        params["path"] = CString::fromUTF8(path.substr(0, slash + 1).c_str());
        params["filename"] = CString::fromUTF8(path.substr(slash + 1).c_str());
        return params;
    }

    // "U" with three presets, "E" empty, "Z" with one of another id.
    CPresetManager* openWithBanks()
    {
        store("shared-banks", presetManagerList({presetManagerBank("U", 3), presetManagerBank("E", 0),
                                                 presetManagerBank("Z", 1, "Old", "zz")}));
        CPresetManager* m = open();
        drainLoop();
        return m;
    }
    // All user banks' presets, banks joined by '|'.
    static std::string allBanks(CPresetManager* m)
    {
        std::string out;
        for (int b = 0; b < m->sharedBanks.getItemCount(); ++b)
            out += (b ? "|" : "") + bankText(m, b);
        return out;
    }
    std::string const initial = "25r3:P0,25r3:P1,25r3:P2||zz:Old0";

    HostPlugFrame frame{nullptr};
    CAudioWrapperVST3Editor* view = nullptr;
    CView* button = nullptr;
    std::string const userSub = "Quarmel/Audio Plug-Ins/Quendralux/";
};

} // namespace
