#pragma once
// The global light overlay ("ui:overlay-global-light"): a picture placed in
// window coordinates, so the overlays of several panels show one light
// spread over the window; each copy moves by a quarter of its panel's offset.
#include "UI/Controls/Display/CPicture.h"

namespace ziq {

class CGlobalTexture : public CPicture {
public:
    static constexpr char const* Tag = "ui:overlay-global-light";

    double posX = 0.0; // the light's centre, fractions of the window's size
    double posY = 0.0;

    ~CGlobalTexture() override;
    static CObject* create();

    long init() override;
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
};

} // namespace ziq
