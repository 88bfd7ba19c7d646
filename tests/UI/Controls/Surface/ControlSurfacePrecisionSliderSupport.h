#pragma once
// The settings window's precision slider, "ui:precision-slider" of the
// editor document compiled as the build compiles it, with what it draws
// with: the product's "csurface" and "ruler" image sets and brushes under
// the shared root.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/App/CApplication.h"
#include "Core/Objects/DocumentTestSupport.h"
#include "Core/Objects/CSharedAttribute.h"
#include "UI/Controls/Rulers/CRuler.h"
#include "UI/Controls/Surface/CControlSurfaceLayer.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CUIParam.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Windows/CGlobalSettings.h"
#include "ziqdoc/DocCompiler.h"

namespace ziqtest {

// The slider's handle (14 wide) runs over the 346 pixels from x 7 of its
// 360-pixel view, on the row 13 pixels down.
constexpr double PrecisionSliderLeft = 7.0;
constexpr double PrecisionSliderWidth = 346.0;
constexpr double PrecisionSliderRow = 13.0;

inline ziq::CObject* precisionSliderChild(ziq::CObject* parent, char const* name, char const* tag)
{
    if (ziq::CObject* found = parent->findObject(ziq::CString(".") + name))
        return found;
    ziq::CObject* made = nullptr;
    EXPECT_EQ(parent->addChild(made, tag, name, false), 0);
    return made;
}

// The classes, the graphic data, and the templates named in `names` loaded
// from the editor document into `owner`; the bytes must outlive the tree.
inline void loadPrecisionSlider(ziq::CObject* owner, std::vector<unsigned char>& bytes,
                                std::vector<std::string> const& names)
{
    ensureClassRegistered(ziq::CControlSurface::Tag, &ziq::CControlSurface::create,
                          &ziq::CControlSurfaceEvents::registerHandlers);
    ensureClassRegistered(ziq::CControlSurfaceLayer::Tag, &ziq::CControlSurfaceLayer::create,
                          &ziq::CControlSurfaceLayer::registerHandlers);
    ensureClassRegistered(ziq::CColorSwatch::Tag, &ziq::CColorSwatch::create, &ziq::CObject::registerHandlers);
    ensureClassRegistered(ziq::CMinMax::Tag, &ziq::CMinMax::create, &ziq::CMinMax::registerHandlers);
    ensureClassRegistered(ziq::CRuler::Tag, &ziq::CRuler::create, &ziq::CRuler::registerHandlers);
    ensureClassRegistered(ziq::CUIParam::Tag, &ziq::CUIParam::create, &ziq::CUIParam::registerHandlers);
    ensureClassRegistered(ziq::CSharedAttribute::Tag, &ziq::CSharedAttribute::create,
                          &ziq::CSharedAttribute::registerHandlers);
    ensureClassRegistered(ziq::CGlobalSettings::Tag, &ziq::CGlobalSettings::create,
                          &ziq::CGlobalSettings::registerHandlers);
    ensureClassRegistered(ziq::CImageSetObject::Tag, &ziq::CImageSetObject::create,
                          &ziq::CImageSetObject::registerHandlers);
    ensureClassRegistered(ziq::CBrushSetObject::Tag, &ziq::CBrushSetObject::create,
                          &ziq::CBrushSetObject::registerHandlers);

    ziq::CObject* shared = ziq::CObject::SharedObject.get();
    ziq::CObject* is = precisionSliderChild(shared, "is", "core:object");
    for (char const* set : {"csurface", "ruler"}) {
        ziq::CObject* o = precisionSliderChild(is, set, ziq::CImageSetObject::Tag);
        std::string const file = std::string(ZIQ_GFX_DIR) + "/Imagesets/" + set + ".is";
        EXPECT_EQ(o->setAttribute("file", file.c_str(), true), 0);
    }
    ziq::CObject* brushes =
        precisionSliderChild(precisionSliderChild(shared, "bs", "core:object"), "brushes", ziq::CBrushSetObject::Tag);
    EXPECT_EQ(brushes->setAttribute("file", ZIQ_GFX_DIR "/Brushes/brushes.bs", true), 0);

    std::ifstream in(testDataPath("../../Sources/plugins/Quendralux/UserInterface.xml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string const xml = text.str();
    std::string doc = "<core:object>";
    // The slider's surface makes its hairline view from a template of its own.
    std::vector<std::string> all = names;
    all.push_back("ui:control-surface-hairlines");
    for (std::string const& name : all) {
        size_t const start = xml.find("<template name=\"" + name + "\">");
        size_t const end = xml.find("\n  </template>", start);
        if (start == std::string::npos || end == std::string::npos) {
            ADD_FAILURE() << "no template " << name << " in the editor document";
            return;
        }
        doc += xml.substr(start, end + 14 - start);
    }
    doc += "</core:object>";
    std::string error;
    EXPECT_TRUE(ziqdoc::compileDocument(doc, bytes, error)) << error;
    CStreamOnlyReader reader(bytes.data(), int(bytes.size()));
    EXPECT_EQ(owner->loadXMLDataFrom(reader, false), 0);
}

} // namespace ziqtest
