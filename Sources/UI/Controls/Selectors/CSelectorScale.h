#pragma once
// The UI scale selector ("ui:selector-scale"): buttons whose titles are
// percentages ("125%" stands for 1.25). "scale", linked to the shared
// attribute named by "shared-attribute", marks the button of the nearest
// factor; a click writes that button's factor with four decimals, read at
// the next start of the module. Factors outside MinScale to MaxScale are
// not written.
#include "Core/App/CLocalSettings.h"
#include "Core/Objects/CSharedAttribute.h"
#include "Core/Objects/CTarget.h"
#include "UI/Controls/Selectors/CSelector.h"

namespace ziq {

class CSelectorScale : public CSelector {
public:
    static constexpr char const* Tag = "ui:selector-scale";
    // The factors a click may store: those the start-up reader takes.
    static constexpr double MinScale = CLocalSettings::MinUIScale;
    static constexpr double MaxScale = CLocalSettings::MaxUIScale;
    // Farther than this from every button marks none.
    static constexpr double NoDistance = 999.0;

    CTarget<CSharedAttribute*> sharedAttribute;

    ~CSelectorScale() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    long setActiveButton(int index, bool byUser) override;
    virtual long attrScale(CAttribute& value);

    // Marks the button of the nearest factor (the earlier one on a tie).
    long handleScale(double scale);
    // The title without its "%" signs, read as a number, / 100; 0 when it
    // is no number.
    double getButtonFactor(int index) const;

    static long _attrScale(CObject* object, CAttribute& value);
};

} // namespace ziq
