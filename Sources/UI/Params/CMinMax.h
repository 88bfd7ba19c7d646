#pragma once
// A value range, linear or logarithmic with an optional power curve, that
// maps normalised positions 0 to 1 onto it (the point-curve editor binds one
// by name). The range follows its UI parameter children: "ui-param-min" and
// "ui-param-max" give the two ends from their display values, or
// "ui-param-param-min-max", which wins when present, spans its parameter's
// whole automation range; without them the "min" and "max" attributes set
// it. An inactive source gives the range 0 to 0. Every change sends
// "min-max-update"; "min-max-ready" follows the children's set-up.
#include "Core/Objects/CObject.h"
#include "UI/Params/CUIParamUpdateHandler.h"

namespace ziq {

class CUIParam;

class CMinMax : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:min-max";

    CMinMax() = default;
    ~CMinMax() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Reads "is-log" and "scale-power" once.
    long init() override;
    long initChilds() override;

    // Not clamped: positions outside 0 to 1 extrapolate.
    double getValueAtNormalizedPos(double pos) const;
    // False while a bound end's UI parameter is inactive.
    bool isActive() const;
    double getMin() const { return min; }
    double getMax() const { return max; }
    bool getIsLog() const { return isLog; }
    double getScalePower() const { return scalePower; }

    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int offset, int count) override;

    virtual long attrMin(CAttribute& value);
    virtual long attrMax(CAttribute& value);
    static long _attrMin(CObject* object, CAttribute& value);
    static long _attrMax(CObject* object, CAttribute& value);

protected:
    // A bound UI parameter going away is unbound.
    void performRemoveChild(CObject* child) override;

private:
    long updateRange();
    // Stores the range and announces it when it moved by more than rounding.
    long storeRange(double newMin, double newMax);
    void setActive(CUIParam* param, bool active);

    bool isLog = false;
    bool isMinParamActive = false;
    bool isMaxParamActive = false;
    bool isMinMaxParamActive = false;
    double min = 0.0;
    double max = 0.0;
    double scalePower = 1.0;
    CUIParam* minParam = nullptr; // children; not owned
    CUIParam* maxParam = nullptr;
    CUIParam* minMaxParam = nullptr;
};

} // namespace ziq
