#pragma once
// Filter generators: shared, read-only designers that turn one band's
// parameters (frequency, gain, bandwidth by name) and the sample rate into
// stages appended to a filter stack. One generator serves every band and
// instance that uses it; `generate` keeps no state. Generators are objects
// of the shared tree, made by class tag and read only once loaded.
#include <cstdint>

#include "Audio/Filters/CAudioFilterStack.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioFilterGen : public CObject {
public:
    // One band's parameters: names map to positions in values.
    struct CParams {
        const CMap<CString, int>* names = nullptr;
        const double* values = nullptr;
        int valueCount = 0;

        // False when the name is unknown or its position lies outside values.
        bool get(const char* name, double& value) const;
    };

    ~CAudioFilterGen() override;

    // Appends zero or more stages for the band. With a context the stages
    // get their descriptors from its filter workspace; without, none.
    virtual void generate(CAudioFilterStack& stack, double sampleRate, const CParams& params,
                          CQDLAXContext* context) const = 0;

protected:
    // The integer of a "type" text (empty: 0) into type. A text that is no
    // integer from 0 to typeCount - 1 leaves type alone and gives the error
    // `message` naming the text, at the caller's source line.
    static long readType(const CString& text, int typeCount, int32_t& type, const char* message, const char* sourcePath,
                         int line, const CString& context);

    // Appends one second-order stage of the filter id with coefficients
    // normalised by a0. A design that is not finite is no stage at all: a
    // band the formulas cannot realise must not poison a running filter.
    static void appendBiquad(CAudioFilterStack& stack, CQDLAXContext* context, int filterId, double b0, double b1,
                             double b2, double a0, double a1, double a2);
};

// The generator of a band that is off: no stage, the input passes.
class CAudioFilterBypassGen : public CAudioFilterGen {
public:
    static constexpr char const* Tag = "audio:fltgen-bypass";

    ~CAudioFilterBypassGen() override;
    static CObject* create() { return new CAudioFilterBypassGen(); }

    void generate(CAudioFilterStack& stack, double sampleRate, const CParams& params,
                  CQDLAXContext* context) const override;
};

} // namespace ziq
