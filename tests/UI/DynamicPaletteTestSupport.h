#pragma once
// A dynamic palette tree for the tests: the editor root with its notify
// server, "ui.palette" with its colour list "ui.colors", a UI parameter
// stand-in holding text elements, colours built as the document loader
// builds them, and the application data pointed at a scratch folder.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/App/CAppData.h"
#include "Core/AppDataTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Other/Graphics/CColor.h"
#include "UI/Graphics/CDynamicColor.h"
#include "UI/Graphics/CDynamicColorData.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"

namespace ziqtest {

// Stands in for a UI parameter bound to a text parameter: elements kept
// here, every call recorded.
class CTestUIParam : public ziq::CUIParam {
public:
    static constexpr char const* Tag = "test:ui-param";
    static ziq::CObject* create() { return new CTestUIParam; }

    std::vector<std::string> elements;
    std::vector<std::string> log;
    bool sourceActive = true;

    void startChange(bool combinable, int undoKind, ziq::CArray<int, 32>* groups) override
    {
        log.push_back("start " + std::to_string(combinable) + " " + std::to_string(undoKind) +
                      (groups ? " groups" : " null"));
        CUIParam::startChange(combinable, undoKind, groups);
    }
    void finishChange() override
    {
        CUIParam::finishChange();
        log.push_back("finish");
    }
    int getElementCount(int) override { return isActive() ? static_cast<int>(elements.size()) : 0; }
    void getStringValue(int element, ziq::CString& out, int, int, int) override
    {
        out = element >= 0 && element < static_cast<int>(elements.size()) ? elements[element].c_str() : "";
    }
    void setStringValue(int element, ziq::CString const& text, int) override
    {
        if (element >= static_cast<int>(elements.size()))
            elements.resize(element + 1);
        elements[element] = toStd(text);
        log.push_back("set " + std::to_string(element) + " depth " + std::to_string(getChangeDepth()));
    }
    // Elements changed from elsewhere (undo, a preset): the owner hears.
    long changed(int offset, int count) { return reportUpdate(offset, count); }

protected:
    bool computeActive() override { return sourceActive; }
};

// Keeps every "color-change" it receives.
class CRecordingPalette : public ziq::CDynamicPalette {
public:
    static constexpr char const* Tag = "test:dynamic-palette";
    static ziq::CObject* create() { return new CRecordingPalette; }

    struct Event {
        ziq::CObject* color;
        std::string name, hoverName;
        int wasChanged;
    };
    std::vector<Event> events;

    long onColorChange(ziq::CAttributeMap& a) override
    {
        events.push_back({static_cast<ziq::CObject*>(a["color"].getPointer(nullptr)),
                          toStd(a["color-name"].getString()), toStd(a["color-hover-name"].getString()),
                          a["was-changed"].getInt(-1)});
        return CDynamicPalette::onColorChange(a);
    }
    int eventsFor(std::string const& name) const
    {
        int n = 0;
        for (auto const& e : events)
            n += e.name == name;
        return n;
    }
};

using Attrs = std::map<std::string, std::string>;

inline bool sameRamp(ziq::CColor const* a, ziq::CColor const* b)
{
    return a && b && a->getRamp() && b->getRamp() &&
           std::memcmp(a->getRamp(), b->getRamp(), ziq::CColor::RampBytes) == 0 && a->getOpacity() == b->getOpacity();
}

inline ziq::CColor assigned(int r, int g, int b, double contrast, double opacity, double brightness)
{
    ziq::CColor c;
    c.assign(r, g, b, contrast, opacity, brightness);
    return c;
}

// Restores the application data to the real folders once the scratch tree
// and its environment are gone.
struct AppDataRestore {
    ~AppDataRestore()
    {
        ziq::AppDataLocal.setLocalDomainFolder("/etc/xdg");
        ziq::AppDataLocal.assignBaseFolder();
    }
};

class PaletteFixture : public TreeFixture {
protected:
    static constexpr char const* PaletteName = "ui.palette";

    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(ziq::CDynamicColor::Tag, &ziq::CDynamicColor::create, &ziq::CDynamicColor::registerHandlers);
        ensureClass(CRecordingPalette::Tag, &CRecordingPalette::create, &ziq::CDynamicPalette::registerHandlers);
        ensureClass(CTestUIParam::Tag, &CTestUIParam::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CValueList::Tag, &ziq::CValueList::create, &ziq::CObject::registerHandlers);
        data.attach(ziq::AppDataLocal);
        editor = makeRoot();
        // Listeners hear events on the thread that owns their part of the tree.
        ui = addThreadOwner(editor, "ui", nullptr);
        list = static_cast<ziq::CValueList*>(build(ui, "colors", ziq::CValueList::Tag));
    }

    // The palette after its own init, before its children.
    CRecordingPalette* beginPalette(bool withList = true)
    {
        palette = static_cast<CRecordingPalette*>(add(ui, "palette", CRecordingPalette::Tag));
        if (withList) {
            EXPECT_EQ(palette->setAttribute("color-list", "ui.colors", false), 0);
        }
        initCode = palette->init();
        EXPECT_EQ(palette->initAttrs(), 0);
        return palette;
    }

    CTestUIParam* addParam(bool active = true)
    {
        auto* p = static_cast<CTestUIParam*>(add(palette, "ui-param-colors", CTestUIParam::Tag));
        p->sourceActive = active;
        EXPECT_EQ(p->init(), 0);
        EXPECT_EQ(p->initAttrs(), 0);
        EXPECT_EQ(p->initChilds(), 0);
        param = p;
        return p;
    }

    // A colour built as the loader builds it: attributes first (their
    // handlers deferred), then the three steps. Returns the first failure.
    long addColor(ziq::CDynamicColor*& out, std::string const& objectName, Attrs attrs, ziq::CObject* parent = nullptr)
    {
        out = static_cast<ziq::CDynamicColor*>(
            add(parent ? parent : palette, objectName.c_str(), ziq::CDynamicColor::Tag));
        if (!attrs.count("palette"))
            attrs["palette"] = PaletteName;
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(out->setAttribute(ziq::CString(k.c_str()), ziq::CString(v.c_str()), false), 0);
        long code = out->init();
        if (!code)
            code = out->initAttrs();
        if (!code)
            code = out->initChilds();
        return code;
    }
    ziq::CDynamicColor* color(std::string const& objectName, Attrs attrs, ziq::CObject* parent = nullptr)
    {
        ziq::CDynamicColor* c = nullptr;
        EXPECT_EQ(addColor(c, objectName, std::move(attrs), parent), 0) << objectName;
        return c;
    }

    long finishPalette() { return palette->initChilds(); }

    // A whole palette: param, the colours in order, initChilds.
    CRecordingPalette* fullPalette(std::vector<std::pair<std::string, Attrs>> const& colors, bool withParam = true)
    {
        beginPalette();
        EXPECT_EQ(initCode, 0);
        if (withParam)
            addParam();
        for (auto const& [n, a] : colors)
            color(n, a);
        EXPECT_EQ(finishPalette(), 0);
        return palette;
    }

    // Releases the palette with its children, as the editor's tree does.
    void dropPalette()
    {
        palette->release();
        palette = nullptr;
        param = nullptr;
    }

    std::string cachePath() const { return data.user("Quarmel/Audio Plug-Ins/Quendralux/ui-palette-cache"); }

    // The cache item's payload, read from its file.
    std::optional<std::string> cachePayload() const
    {
        std::string file;
        if (!readFileIfAny(cachePath(), file))
            return std::nullopt;
        std::string payload;
        if (!readOneBlock(file, ziq::BlockIdData, payload))
            return std::nullopt;
        return payload;
    }

    static bool readFileIfAny(std::string const& path, std::string& out)
    {
        if (!std::filesystem::is_regular_file(path))
            return false;
        out = readFile(path);
        return true;
    }

    bool logged(std::string const& part) const { return data.logged(part); }

    AppDataRestore restore;
    AppDataTree data;
    ziq::CObject* editor = nullptr;
    ziq::CObject* ui = nullptr;
    ziq::CValueList* list = nullptr;
    CRecordingPalette* palette = nullptr;
    CTestUIParam* param = nullptr;
    long initCode = 0;
};

// A colour of one tone with the usual adjustments.
inline Attrs oneTone(std::string const& tone, int size = 1, bool hover = false, bool editable = false)
{
    return {{"gradient-size", std::to_string(size)},
            {"is-hoverable", hover ? "true" : "false"},
            {"is-editable", editable ? "true" : "false"},
            {"brightness", "0"},
            {"contrast", "0.5"},
            {"opacity", "1"},
            {"tone", tone}};
}

} // namespace ziqtest
