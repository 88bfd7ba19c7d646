#pragma once
// The value read-out ("ui:readout"): a text view showing one element of a
// parameter as the parameter's own text. It makes its UI parameter child
// (on a bridge or a shared attribute) and, when asked, a controller child
// for drags and the wheel; it can show the parameter's unit after the
// text, and then reads typed numbers in the unit shown unless they carry
// one of their own; typed text goes to the parameter as a string value in
// one change bracket, and the parameter parses it.
#include <cstdint>

#include "Core/Text/CString.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Text/CTextView.h"

namespace ziq {

class CUIParam;
class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:readout";

    CString valueText;
    int32_t element = -1;
    bool isSharedAttributeMode = false;
    CUIParam* uiParam = nullptr;                     // a child, not owned
    CUIParamController* uiParamController = nullptr; // a child, not owned

    ~CReadOut() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int offset, int count) override;
    virtual long attrElement(CAttribute& value);

    long init() override;
    long initChilds() override;
    long onMouseMove(CAttributeMap& params) override;
    long onMousePress(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
    long onMouseWheel(CAttributeMap& params) override;
    long handleTextChange() override;

    long handleElement(int value);
    long checkActivity();

    static long _attrElement(CObject* object, CAttribute& value);

private:
    // The element's value text from the parameter, or empty.
    CString readValueText();
    CString defaultValue() const;
    // With "is-unit-shown": the parameter's unit after its text, in the
    // form a musician reads ("3.00 s" for 3000 ms, "7.00 kHz" for 7.00k Hz).
    CString unitLabel() const;
    CString withUnit(CString const& text) const;
    // Typed text as the converter reads it: a number with a unit of the
    // parameter's kind, or none for the unit `shown` has, in the
    // parameter's own unit; other text as typed. False for a unit of
    // another kind.
    bool readTyped(CString const& typed, CString const& shown, CString& out) const;
    // Whether two texts read as the same value of the parameter: a value
    // typed past a limit that the parameter holds already writes nothing.
    bool isSameValue(CString const& a, CString const& b) const;
};

} // namespace ziq
