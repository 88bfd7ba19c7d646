/*
 * Ties one named colour to the record its palette owns. init binds the copy and palette targets
 * and derives the hover name. For a colour that copies nothing, it also has the palette make a
 * record of the requested size. After the attributes are set, and on each change of the six colour
 * attributes, onColorChange recomputes that record and raises color-change on the palette, which
 * files the colour by name. Lookups follow the copy chain and fetch the record by name at each
 * call.
 */
#include "UI/Graphics/CDynamicColor.h"

#include "Core/App/CConsole.h"
#include "Other/Graphics/CColor.h"
#include "UI/Graphics/CDynamicColorData.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Graphics/CGraphicsEvents.h"

namespace ziq {

namespace {

// Hexadecimal digits only: "#" and "0x" in front do not read.
int readTone(CString const& text, int unreadable)
{
    bool ok = false;
    CString const prefixed = CString("$") + text;
    int const value = CString::stoiInner(prefixed.c_str(), &ok);
    // Callers pass the fallback: 0 for tone and tone2, NoTone for tone3, so an unreadable third
    // tone gives a two-tone gradient.
    return ok ? value : unreadable;
}

} // namespace

CDynamicColor::~CDynamicColor()
{
    // Each palette that files this colour drops it from its tables here, so none keeps a pointer
    // to a destroyed colour.
    for (int i = 0; i < reportedTo.getItemCount(); ++i)
        reportedTo[i]->forgetColor(this);
    reportedTo.clear();
    copyColor.reset();
    palette.reset();
}

CObject* CDynamicColor::create()
{
    return new CDynamicColor;
}

void CDynamicColor::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    // All six colour attributes share one handler, so a change of any of them recomputes the
    // record.
    for (char const* name : {"brightness", "contrast", "opacity", "tone", "tone2", "tone3"})
        handlers.regAttribute(name, &_attrColorParamChange);
}

long CDynamicColor::init()
{
    if (long code = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    copyColor.bind(this, CString::EmptyString, CString::EmptyString, nullptr, "copy-color");
    palette.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, "palette");
    colorName = getStringAttribute("name");

    CStructArray<CString, 32> pieces;
    colorName.split(pieces, '_', true);
    // Worked: "Accent" splits into one piece and becomes "Accent_Hover"; "Accent_Bar" splits into
    // two and becomes "Accent_BarHover".
    hoverName = colorName + (pieces.getItemCount() == 1 ? "_Hover" : "Hover");

    // A copying colour makes no record and needs no gradient size; a chain that does not end is
    // only logged, and lookups then give null.
    if (copyColor.get()) {
        if (!resolveCopyChain())
            CConsole::logLine(getFullName(), "Color copy chain of '%s' does not end.",
                              colorName.convertToASCII().c_str());
        return 0;
    }
    int const gradientSize = getIntAttribute("gradient-size");
    if (gradientSize < 1)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CDynamicColor_init_BadGradientSize Gradient size not defined.");
    if (gradientSize > CDynamicColorData::MaxRampCount)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CDynamicColor_init_GradientTooLarge Gradient size %1 is larger than %2.",
                               CString::itos(gradientSize), CString::itos(CDynamicColorData::MaxRampCount));
    bool const hoverable = getBoolAttribute("is-hoverable");
    CDynamicPalette* owner = palette.get();
    if (!owner)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CDynamicColor_init_NoPalette Dynamic palette '%1' not found.",
                               getStringAttribute("palette"));
    // Makes the record, or replaces one whose ramp count or hover ramp differ, such as one read
    // from the cache; the returned pointer is not kept.
    owner->getColorData(colorName, gradientSize, hoverable);
    return 0;
}

long CDynamicColor::initAttrs()
{
    if (long code = CObject::initAttrs())
        return ZIQ_PASS_OBJECT_ERROR(code);
    // The first computation; onColorChange ignores calls made before the attributes are set.
    if (long code = onColorChange())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CDynamicColor::attrColorParamChange(CAttribute&)
{
    if (long code = onColorChange())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CDynamicColor::onColorChange()
{
    if (getState() < StateAttrsDone)
        return 0;
    CDynamicPalette* owner = palette.get();
    if (!owner)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CDynamicColor_onColorChange_NoPalette Dynamic palette '%1' not found.",
                               getStringAttribute("palette"));

    CDynamicColor* source = copyColor.get();
    bool changed = false;
    // A copying colour computes nothing and reports WasChanged 0; the event names its source as
    // the colour, so the palette files this colour's names under the source.
    if (!source) {
        // A record without ramps (read from the cache, not yet asked for by
        // size) has nothing to compute.
        CDynamicColorData* record = owner->findColorData(colorName);
        if (record && record->getRampCount() > 0) {
            changed = record->update(getDoubleAttribute("brightness"), getDoubleAttribute("contrast"),
                                     getDoubleAttribute("opacity"), readTone(getStringAttribute("tone"), 0),
                                     readTone(getStringAttribute("tone2"), 0),
                                     readTone(getStringAttribute("tone3"), CDynamicColorData::NoTone));
        }
    }

    CAttributeMap event;
    // Cast to CObject first, which is the type the palette reads back before its dynamic_cast.
    event[CGraphicsEventKeys::Color] = static_cast<void*>(static_cast<CObject*>(source ? source : this));
    event[CGraphicsEventKeys::ColorName] = colorName;
    event[CGraphicsEventKeys::ColorHoverName] = hoverName;
    event[CGraphicsEventKeys::WasChanged] = changed ? 1 : 0;
    if (long code = owner->runEvent(CGraphicsEvents::ColorChange, event))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

CDynamicColorData* CDynamicColor::getColorData()
{
    CDynamicPalette* owner = palette.get();
    return owner ? owner->findColorData(colorName) : nullptr;
}

CDynamicColor* CDynamicColor::resolveCopyChain()
{
    CDynamicColor* current = this;
    // Up to MaxCopyHops links resolve: with 16, a chain of 16 colours after this one ends at the
    // 16th, while a 17th link, or any loop, gives null.
    for (int hops = 0; hops <= MaxCopyHops; ++hops) {
        CDynamicColor* next = current->copyColor.get();
        if (!next)
            return current;
        current = next;
    }
    return nullptr;
}

int CDynamicColor::gradientIndex(double pos, int n)
{
    double const x = pos * (n - 1);
    // Also false for a position that is not a number.
    if (!(x > -1e9 && x < 1e9))
        return 0;
    // Worked: pos 0.5 over 4 ramps gives x 1.5 and index 2; pos 1.2 gives x 3.6 and index 4,
    // outside the range, so ramp 0. The bound above keeps the cast within int.
    int const index = static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5);
    return index >= 0 && index < n ? index : 0;
}

CColor* CDynamicColor::lookUp(double pos, bool hover)
{
    CDynamicColor* shown = resolveCopyChain();
    CDynamicColorData* record = shown ? shown->getColorData() : nullptr;
    if (!record)
        return nullptr;
    // The hover ramp ignores the position.
    if (hover && record->getHoverRamp())
        return record->getHoverRamp();
    int const n = record->getRampCount();
    // A record read with no ramps gives null instead of an index into an empty array.
    return n > 0 ? record->getRamp(gradientIndex(pos, n)) : nullptr;
}

CColor* CDynamicColor::getColor(double pos)
{
    return lookUp(pos, false);
}

CColor* CDynamicColor::getColorHover(double pos)
{
    return lookUp(pos, true);
}

void CDynamicColor::rememberPalette(CDynamicPalette* holder)
{
    // Each palette is listed once, so it is told once on destruction.
    for (int i = 0; i < reportedTo.getItemCount(); ++i)
        if (reportedTo[i] == holder)
            return;
    reportedTo.add(holder);
}

void CDynamicColor::forgetPalette(CDynamicPalette* from)
{
    // Walking backwards keeps an erase from skipping the entry after it.
    for (int i = reportedTo.getItemCount() - 1; i >= 0; --i)
        if (reportedTo[i] == from)
            reportedTo.erase(i);
}

} // namespace ziq
