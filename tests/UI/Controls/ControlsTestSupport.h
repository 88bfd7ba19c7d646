#pragma once
// Frames, pictures and overlays in a small window: a palette whose colours
// name themselves by their red value ("Panel" 40, "PanelText" 70), the
// control classes under their tags, and views placed at the window's
// top-left corner and drawn into one sector.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/FileTestSupport.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/Controls/Display/CFrame.h"
#include "UI/Controls/Display/CGlobalTexture.h"
#include "UI/Controls/Display/CGradient.h"
#include "UI/Controls/Display/CPicture.h"
#include "UI/DrawingTestSupport.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/RendererTestSupport.h"

namespace ziqtest {

class ControlsFixture : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        ensureClass(ziq::CFrame::Tag, &ziq::CFrame::create, &ziq::CView::registerHandlers);
        ensureClass(ziq::CFrame::ShadowTag, &ziq::CFrame::create, &ziq::CView::registerHandlers);
        ensureClass(ziq::CPicture::Tag, &ziq::CPicture::create, &ziq::CView::registerHandlers);
        ensureClass(ziq::CGlobalTexture::Tag, &ziq::CGlobalTexture::create, &ziq::CView::registerHandlers);
        ensureClass(ziq::CGradient::Tag, &ziq::CGradient::create, &ziq::CView::registerHandlers);
        addPalette();
        ziq::LocalSettings.uiScale = 1.0;
        root = windowRoot("win", {{"palette", "Blue"}, {"width", "800"}, {"height", "500"}});
    }

    // A control of `tag` over its parent's top-left corner ("placement"
    // "overlay").
    template <class T>
    T* control(char const* tag, char const* name, Attrs attrs, ziq::CObject* parent = nullptr)
    {
        attrs.insert(attrs.begin(), {"placement", "overlay"});
        auto* v = dynamic_cast<T*>(view(parent ? parent : root, name, attrs, nullptr, tag));
        EXPECT_NE(v, nullptr) << tag;
        return v;
    }

    // The palette "Blue" under "shared::pal": flat colours whose red values
    // tell them apart.
    void addPalette()
    {
        ensureClass(ziq::CPaletteObject::Tag, &ziq::CPaletteObject::create, &ziq::CPaletteObject::registerHandlers);
        ziq::CObject* pal = add(ziq::CObject::SharedObject.get(), "pal");
        std::string const path = dir.path("Blue.pal");
        writeFile(path, LEBytes()
                            .u32(1)
                            .u32(5)
                            .str("Default")
                            .flatColor(1.0, 9, 9, 9)
                            .str("Panel")
                            .flatColor(1.0, 40, 50, 60)
                            .str("PanelText")
                            .flatColor(1.0, 70, 80, 90)
                            .str("Shadow")
                            .flatColor(0.5, 100, 0, 0)
                            .str("Disabled")
                            .flatColor(1.0, 200, 0, 0)
                            .u32(0)
                            .s);
        ziq::CObject* blue = build(pal, "Blue", ziq::CPaletteObject::Tag);
        EXPECT_EQ(blue->setAttribute("file", path.c_str(), true), 0);
    }

public:
    void layout() { ASSERT_EQ(root->updateDelayedOperations(), 0); }

protected:
    // The control's frame drawn into sector (column, row), over `fill`.
    static std::unique_ptr<SectorFixture> drawn(ziq::CView* v, int frame, int column = 0, int row = 0, uint8_t fill = 0)
    {
        auto s = std::make_unique<SectorFixture>(column, row, fill);
        if (v->getIsPrepareDraw(frame))
            v->drawAll(s->sector);
        return s;
    }

    // Red of the pixel at window (x, y) of a sector drawn at (0, 0).
    static int red(SectorFixture const& s, int x, int y) { return s.bitmap.getPixel(x, y)[0]; }

    TempDir dir;
    ziq::CView* root = nullptr;
};

} // namespace ziqtest
