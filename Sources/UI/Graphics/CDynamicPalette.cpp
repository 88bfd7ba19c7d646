/*
 * Owns the colour records by name and files the reporting colours under plain and hover names for
 * lookup. Colours report through color-change. Once the children are initialised, each report
 * stores the records to the local app-data cache and announces the update; init reads that cache
 * back. Editable colours are mirrored as text elements of one UI parameter, and changes of that
 * parameter are parsed back into colour attributes. initChilds also fills the "color-list" value
 * list.
 */
#include "UI/Graphics/CDynamicPalette.h"

#include "Core/App/CAppData.h"
#include "Core/App/CConsole.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "UI/Graphics/CDynamicColor.h"
#include "UI/Graphics/CDynamicColorData.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"
#include "UI/Graphics/CGraphicsEvents.h"

namespace ziq {

namespace {

constexpr char const* DisabledPrefix = "[N/A]";

CString fieldOrEmpty(CString const& piece)
{
    // buildElementText writes EmptyField for an empty attribute so the text splits into seven
    // pieces; here it turns back into an empty attribute.
    return piece == CDynamicPalette::EmptyField ? CString() : piece;
}

} // namespace

CDynamicPalette::~CDynamicPalette()
{
    // Each colour drops this palette from reportedTo, so its destructor does not call back into a
    // destroyed palette.
    for (auto it = knownColors.begin(); it != knownColors.end(); ++it)
        it->key->forgetPalette(this);
}

CObject* CDynamicPalette::create()
{
    return new CDynamicPalette;
}

void CDynamicPalette::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CGraphicsEvents::ColorChange, &_onColorChange);
}

long CDynamicPalette::init()
{
    if (long code = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    isCacheDirty = false;
    isCacheLocked = false;
    isApplyingParam = false;
    lastElementIndex = -1;
    if (long code = loadFromLocalData())
        return ZIQ_PASS_OBJECT_ERROR(code);
    colorsParamId = registerUIParam(ColorsParamName, true);
    // The grey returned for any name that is unknown or has no shade.
    fallbackColor.assign(69, 69, 69, 0.5, 1.0, 0.0);
    return 0;
}

long CDynamicPalette::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);
    if (long code = updateColorList())
        return ZIQ_PASS_OBJECT_ERROR(code);
    // A failed store is logged, not returned; complete is set only afterwards, so reports during
    // child setup fill the tables without storing or announcing.
    logStoreFailure(storeToLocalData());
    complete = true;
    return 0;
}

CColor* CDynamicPalette::findColor(CString const& name, double pos)
{
    // Plain names are tried before hover names; a colour with no shade to give, such as one in a
    // copy loop, yields the fallback.
    if (auto* found = colorsByName.findNode(name)) {
        CColor* color = found->value->getColor(pos);
        return color ? color : &fallbackColor;
    }
    if (auto* found = hoverColorsByName.findNode(name)) {
        CColor* color = found->value->getColorHover(pos);
        return color ? color : &fallbackColor;
    }
    CConsole::logLine(getFullName(), "Color not found: '%s'", name.convertToASCII().c_str());
    return &fallbackColor;
}

CDynamicColorData* CDynamicPalette::getColorData(CString const& name, int gradientSize, bool hasHover)
{
    // insertNode makes an empty keeper for a new name. Worked: a cached record of 8 ramps asked
    // for with 16 is freed and replaced by a fresh one whose stored parameters are -1, so the
    // colour's next update computes all 16.
    CPtrKeeper<CDynamicColorData*>& held = colorDataByName.insertNode(name)->value;
    if (held && held->getRampCount() == gradientSize && (held->getHoverRamp() != nullptr) == hasHover)
        return held.get();
    held.reset(new CDynamicColorData(gradientSize, hasHover));
    return held.get();
}

CDynamicColorData* CDynamicPalette::findColorData(CString const& name) const
{
    auto* found = colorDataByName.findNode(name);
    return found ? found->value.get() : nullptr;
}

long CDynamicPalette::onColorChange(CAttributeMap& attributes)
{
    auto* colorAttr = attributes.findNode(CString(CGraphicsEventKeys::Color));
    // The dynamic_cast rejects any object that is not a colour.
    auto* object = static_cast<CObject*>(colorAttr ? colorAttr->value.getPointer(nullptr) : nullptr);
    auto* color = dynamic_cast<CDynamicColor*>(object);
    if (!color) {
        CConsole::logLine(getFullName(), "%s", "Event 'color-change' without a colour ignored.");
        return 0;
    }
    auto text = [&attributes](char const* key) {
        auto* found = attributes.findNode(CString(key));
        return found ? found->value.getString() : CString::EmptyString;
    };
    CString const name = text(CGraphicsEventKeys::ColorName);
    CString const hoverName = text(CGraphicsEventKeys::ColorHoverName);
    auto* changedAttr = attributes.findNode(CString(CGraphicsEventKeys::WasChanged));
    // Only a reported recomputation marks the cache for storing.
    if (changedAttr && changedAttr->value.getBool(false))
        isCacheDirty = true;

    colorsByName[name] = color;
    knownColors[color] = 1;
    color->rememberPalette(this);
    // The colour here is the event's, the source when the reporter copies. A copy is therefore
    // exported under its own name with its source's attributes; only a colour that copies in turn
    // is skipped.
    if (!color->getCopySource())
        exportColorToUIParam(name, color);
    if (!hoverName.isEmpty())
        hoverColorsByName[hoverName] = color;
    if (!complete)
        return 0;
    logStoreFailure(storeToLocalData());
    if (long code = sendEvent(CGraphicsEvents::DynamicPaletteUpdated, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

void CDynamicPalette::forgetColor(CDynamicColor* color)
{
    // Records in colorDataByName and element indexes stay; only pointers to the colour go. Names
    // are gathered first, so no table changes while it is iterated.
    knownColors.erase(color);
    for (auto* table : {&colorsByName, &hoverColorsByName}) {
        CStructArray<CString, 32> names;
        for (auto it = table->begin(); it != table->end(); ++it)
            if (it->value.get() == color)
                names.add(it->key);
        for (int i = 0; i < names.getItemCount(); ++i)
            table->erase(names[i]);
    }
}

int CDynamicPalette::getUIParamElementIndex(CString const& name)
{
    if (auto* found = elementIndexByName.findNode(name))
        return found->value;
    // Indexes count up from 0 in order of first export and stay for the palette's life, so a name
    // keeps its element.
    elementIndexByName[name] = ++lastElementIndex;
    return lastElementIndex;
}

CString CDynamicPalette::buildElementText(CString const& name, CObject const& color)
{
    CString text = name;
    for (char const* key : {"brightness", "contrast", "opacity", "tone", "tone2", "tone3"}) {
        CString const& value = color.getStringAttribute(key);
        text += ' ';
        text += value.isEmpty() ? CString(EmptyField) : value;
    }
    return text;
}

void CDynamicPalette::exportColorToUIParam(CString const& name, CDynamicColor* color)
{
    // Exports need isRegisteredMode and isParamsActive, a declared parameter, and an editable
    // colour. None happens while a change of the parameter is applied, since that would write back
    // into the text being read.
    if (!isRegisteredMode || !isParamsActive)
        return;
    CUIParam* param = getDeclaredParam(colorsParamId);
    if (!param || isApplyingParam)
        return;
    if (!color->getBoolAttribute("is-editable"))
        return;
    int const index = getUIParamElementIndex(name);
    CString const text = buildElementText(name, *color);
    // Once the palette is complete, each export is one undoable edit.
    if (complete)
        param->startChange(true, -1, nullptr);
    param->setStringValue(index, text, 0);
    if (complete)
        param->finishChange();
}

long CDynamicPalette::applyElement(CUIParam* param, int element)
{
    CString text;
    param->getStringValue(element, text, -1, -1, 0);
    CStructArray<CString, 32> pieces;
    text.split(pieces, ' ', true);
    int const count = pieces.getItemCount();
    // Seven pieces are the full form; three are name, tone and contrast. Any other count, or an
    // unknown name, skips the element without error so the rest still apply.
    if (count != 7 && count != 3)
        return 0;
    auto* found = colorsByName.findNode(pieces[0]);
    if (!found)
        return 0;
    CDynamicColor* color = found->value;

    // Defaults for the short form and for numbers that do not read.
    double brightness = 0.0, contrast = 0.5, opacity = 1.0;
    CString tone, tone2, tone3;
    if (count == 7) {
        brightness = pieces[1].getDouble(0.0);
        contrast = pieces[2].getDouble(0.5);
        opacity = pieces[3].getDouble(1.0);
        tone = fieldOrEmpty(pieces[4]);
        tone2 = fieldOrEmpty(pieces[5]);
        tone3 = fieldOrEmpty(pieces[6]);
    } else {
        tone = fieldOrEmpty(pieces[1]);
        contrast = pieces[2].getDouble(0.5);
    }
    // Parameter texts are outside input: stored literally. The colour
    // recomputes once, when the last one is set.
    long code = color->setAttribute("brightness", brightness, false);
    if (!code)
        code = color->setAttribute("contrast", contrast, false);
    if (!code)
        code = color->setAttribute("opacity", opacity, false);
    if (!code)
        code = color->setAttributeLiteral("tone", tone, false);
    if (!code)
        code = color->setAttributeLiteral("tone2", tone2, false);
    if (!code)
        code = color->setAttributeLiteral("tone3", tone3, true);
    return code ? ZIQ_PASS_OBJECT_ERROR(code) : 0;
}

long CDynamicPalette::handleUIParam(CUIParamChangeData const& change)
{
    if (change.id != colorsParamId || !complete || !change.param)
        return 0;
    isApplyingParam = true;
    // The range comes with the change; only elements the parameter has are read.
    int const available = change.param->getElementCount(-1);
    // Worked, 10 elements: offset 3 and count 4 give 3..6; offset 8 and count 5 give end 12, cut
    // to 9; a count below 1 takes all. The sum is in long long so it cannot overflow.
    int first = 0, last = available - 1;
    if (change.count >= 1) {
        first = change.offset < 0 ? 0 : change.offset;
        long long const end = static_cast<long long>(change.offset) + change.count - 1;
        last = end < last ? static_cast<int>(end) : last;
    }
    // Colours changed below report to onColorChange, whose store does nothing while locked; the
    // dirty flag stays set and a single store follows.
    isCacheLocked = true;
    long code = 0;
    for (int element = first; !code && element <= last; ++element)
        code = applyElement(change.param, element);
    if (!code)
        code = sendEvent(CGraphicsEvents::PaletteUpdatedFromParam, false);
    isCacheLocked = false;
    // A failure stores nothing, and the cache stays dirty for a later store.
    if (code) {
        isApplyingParam = false;
        return ZIQ_PASS_OBJECT_ERROR(code);
    }
    logStoreFailure(storeToLocalData());
    isApplyingParam = false;
    return 0;
}

void CDynamicPalette::logStoreFailure(long code) const
{
    if (code)
        logAndDrop(code);
}

long CDynamicPalette::storeToLocalData()
{
    // The flag is cleared before writing and set again on any failure, so the next store retries.
    if (!isCacheDirty || isCacheLocked)
        return 0;
    isCacheDirty = false;

    // Each entry is written aside first: one that fails is left out whole,
    // so a failed record never misaligns the ones after it.
    CWriteSeqBuffer entries(32768);
    int count = 0;
    for (auto it = colorDataByName.begin(); it != colorDataByName.end(); ++it) {
        CWriteSeqBuffer entry(4096);
        long code = entry.writeString(it->key);
        if (!code)
            code = it->value->writeToStream(entry);
        if (!code)
            code = entry.exportToStream(entries);
        if (code) {
            logAndDrop(ZIQ_PASS_OBJECT_ERROR(code));
            continue;
        }
        ++count;
    }
    // Layout read back by loadFromLocalData: the version, the count of entries written, then each
    // entry's name and record.
    CWriteSeqBuffer out(32768);
    long code = out.writeInt32(CacheVersion);
    if (!code)
        code = out.writeInt32(count);
    if (!code)
        code = entries.exportToStream(out);
    CAppData::CByteBuffer buffer;
    out.moveToBuffer(buffer);
    if (!code && AppDataLocal.setData(CacheItem, buffer, this, BlockIdData))
        return 0;
    if (code)
        logAndDrop(ZIQ_PASS_OBJECT_ERROR(code));
    isCacheDirty = true;
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                           "@ziqstr_CDynamicPalette_storeToLocalData_NotStored Palette cache '%1' not stored.",
                           CacheItem);
}

long CDynamicPalette::loadFromLocalData()
{
    // Dirty from the start, so an absent or damaged item is written at the next store.
    isCacheDirty = true;
    CAppData::CByteBuffer buffer;
    AppDataLocal.getData(CacheItem, buffer, BlockIdData, false);
    if (buffer.getSize() == 0)
        return 0;

    CMemoryReader reader(buffer);
    int version = 0, count = 0;
    long code = reader.readInt32(version);
    // An item of another version, or with no records, is left unmarked: only a real recomputation
    // replaces it.
    if (!code && version != CacheVersion) {
        isCacheDirty = false;
        return 0;
    }
    if (!code)
        code = reader.readInt32(count);
    if (!code && count < 1) {
        isCacheDirty = false;
        return 0;
    }
    // Read aside: a damaged item leaves nothing half loaded. Records are
    // made as their bytes arrive, so a count the item cannot back costs
    // nothing up front.
    CMap<CString, CPtrKeeper<CDynamicColorData*>> staged;
    CString name;
    for (int i = 0; !code && i < count; ++i) {
        code = reader.readString(name);
        if (code)
            break;
        // An empty record that the read fills; a name repeated later in the item replaces the
        // earlier record.
        CPtrKeeper<CDynamicColorData*> record(new CDynamicColorData(0, false));
        code = record->readFromStream(reader);
        if (!code)
            staged[name].takeOver(record);
    }
    if (code) {
        // The cache only saves computing: drop it and let the colours
        // compute afresh; the next store replaces the item.
        CConsole::logLine(getFullName(), "Palette cache '%s' is damaged and is rebuilt.", CacheItem);
        logAndDrop(ZIQ_PASS_OBJECT_ERROR(code));
        return 0;
    }
    // A name already held is replaced by the cached record.
    for (auto it = staged.begin(); it != staged.end(); ++it)
        colorDataByName[it->key].takeOver(it->value);
    isCacheDirty = false;
    return 0;
}

long CDynamicPalette::updateColorList()
{
    cptr<CValueList*> list;
    if (long code = findObjectByAttr(list, "color-list", true))
        return ZIQ_PASS_OBJECT_ERROR(code);
    CStructArray<CString, 32> entries;
    for (int i = 0; i < getChildCount(); ++i) {
        CObject const* child = getChild(i);
        // Editable colours become entries of an image and title followed by ';' and the name.
        // Titled children tagged core:object become heading entries with DisabledPrefix in front;
        // other children are skipped.
        if (dynamic_cast<CDynamicColor const*>(child)) {
            if (!child->getBoolAttribute("is-editable"))
                continue;
            CString const& name = child->getStringAttribute("name");
            entries.add(CString("[IMG=is.button#Color:") + name + "] " + child->getStringAttribute("title") + ";" +
                        name);
            continue;
        }
        CString const& title = child->getStringAttribute("title");
        if (child->getTag() != "core:object" || title.isEmpty())
            continue;
        CString caption =
            CString("[IMG=is.button#Color:Invisible] [B]") + title + "[/B][IMG=is.button#IconCMD:Invisible]";
        if (caption.substr(0, 5) != DisabledPrefix)
            caption = CString(DisabledPrefix) + caption;
        entries.add(caption);
    }
    // The list's values are replaced by these entries, in child order.
    if (long code = list->setValues(entries))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

} // namespace ziq
