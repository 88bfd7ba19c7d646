#pragma once
// One host parameter of a controller: its description and its current
// normalised value. Conversions to plain values and texts are the
// subclasses' business; the base is the identity and a plain number.
#include "Audio/VST/FObject.h"
#include "Audio/VST/IEditController.h"

namespace ziq::vst {

class Parameter : public FObject {
public:
    Parameter();
    // The value starts at the description's default.
    explicit Parameter(ParameterInfo const& description);

    char const* isA() const override { return "Parameter"; }
    bool isTypeOf(char const* name, bool askBaseClass = true) const override;

    ParameterInfo const& getInfo() const { return info; }
    ParamID getId() const { return info.id; }

    // Clamps to 0..1; a value that differs from the stored one is stored and
    // announced with changed(). True when it changed.
    virtual bool setNormalized(ParamValue value);
    ParamValue getNormalized() const { return valueNormalized; }

    virtual void toString(ParamValue valueNormalized, String128 string) const;
    // False when the text is not a value of the parameter.
    virtual bool fromString(TChar const* string, ParamValue& valueNormalized) const;
    virtual ParamValue toPlain(ParamValue valueNormalized) const;
    virtual ParamValue toNormalized(ParamValue plainValue) const;

    // A host's value within 0..1, NaN as 0: what every conversion is given
    // (a value far outside would overflow a conversion to an index).
    static ParamValue toUnitRange(ParamValue value)
    {
        if (!(value >= 0.0))
            return 0.0;
        return value > 1.0 ? 1.0 : value;
    }

protected:
    // Stores a value without announcing it.
    void setNormalizedSilently(ParamValue value) { valueNormalized = value; }

    ParameterInfo info;
    ParamValue valueNormalized = 0.0;
};

} // namespace ziq::vst
