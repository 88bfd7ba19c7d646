/*
 * Draws a ruler along one side of the view named by "ruled-view". It takes its range from the
 * "min-max" object and its stepping from an attribute or a UI parameter. calc turns these into
 * hairline positions and labels, which become pixel tick points inside the ruled view's visible
 * area. Attribute changes and events only force a layout pass through requestUpdate; the work
 * itself happens in handleViewAreaUpdate. That update places a pool of label child views, then
 * sends HairlinesUpdate. prepareDraw and draw paint the ticks as images, and getLineCoords gives
 * other views the hairlines as fractions of the range. init reads the settings that initChilds and
 * the updates rely on.
 */
#include "UI/Controls/Rulers/CRuler.h"

#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueConverter.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

CRuler::CRuler() = default;

CRuler::~CRuler()
{
    hintValueList.reset();
    minMax.reset();
    ruledView.reset();
    calc.valueList.reset();
}

CObject* CRuler::create()
{
    return new CRuler;
}

void CRuler::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regAttribute("label-format", &_attrLabelFormat);
    handlers.regAttribute("label-shift", &_attrLabelShift);
    handlers.regAttribute("label-size", &_attrLabelSize);
    handlers.regAttribute("min-max", &_attrMinMax);
    handlers.regAttribute("ruler-stepping", &_attrRulerStepping);
    handlers.regEvent(CControlEvents::TitlesUpdate, &_onTitlesUpdate);
    handlers.regEvent(CControlEvents::UpdateHint, &_onUpdateHint);
    handlers.regEvent(CControlEvents::UpdateRuler, &_onUpdateRuler);
}

// std::round rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
int CRuler::nearest(double value)
{
    return int(std::round(value));
}

int CRuler::pixel(double value)
{
    return nearest(CPoint::preroundCoord(value));
}

long CRuler::badStepping() const
{
    // Shared by the attribute path and the parameter path.
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                           "@ziqstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format.");
}

// --- "ruler-stepping" ---

bool CRuler::parseSteppingNumber(CString const& text, double& value)
{
    // Hand-written number reader. It accepts an optional sign, digits, '.' or ',' as the decimal
    // mark, and an exponent with its own optional sign. digits counts the digits of the current
    // part and is reset at the mark and at 'e', so "1." and "1e" fail while ".5" passes. Example
    // "2,5e-1": integer 2, fraction 5 over one digit, exponent -1, giving 0.25. On any failure
    // value stays 0.
    enum { Start, Integer, Fraction, Exponent, ExponentSigned } state = Start;
    double integer = 0.0, fraction = 0.0, exponent = 0.0;
    int fractionDigits = 0, digits = 0;
    bool isNegative = false, isExponentNegative = false;
    value = 0.0;
    for (int i = 0; i < text.getLength(); ++i) {
        int const c = text[i];
        if (c == '+' || c == '-') {
            if (state == Start) {
                isNegative = c == '-';
                state = Integer;
            } else if (state == Exponent && digits == 0) {
                isExponentNegative = c == '-';
                state = ExponentSigned;
            } else {
                return false;
            }
        } else if (c == '.' || c == ',') {
            if (state != Start && state != Integer)
                return false;
            state = Fraction;
            digits = 0;
        } else if (c == 'E' || c == 'e') {
            if ((state != Integer && state != Fraction) || digits == 0)
                return false;
            state = Exponent;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            int const d = c - '0';
            if (state == Start || state == Integer) {
                integer = 10.0 * integer + d;
                state = Integer;
            } else if (state == Fraction) {
                fraction = 10.0 * fraction + d;
                ++fractionDigits;
            } else {
                exponent = 10.0 * exponent + d;
            }
            ++digits;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    value = (integer + fraction * std::pow(10.0, -fractionDigits)) *
            std::pow(10.0, isExponentNegative ? -exponent : exponent);
    if (isNegative)
        value = -value;
    return true;
}

// Reads space-separated groups of "fine/coarse" or "fine/label/coarse"; with two numbers the label
// step equals the fine step. Example "0.1/1 0.5/1/5" gives {0.1, 0.1, 1} and {0.5, 1, 5}. A group
// with another count clears items and fails. A number that does not parse becomes 0, but its group
// is kept.
bool CRuler::parseRulerStepping(CString const& text, CArray<CRulerCalc::CRulerSteppingItem, 32>& items)
{
    items.clear();
    CStructArray<CString, 32> pieces;
    text.split(pieces, ' ', true);
    for (int i = 0; i < pieces.getItemCount(); ++i) {
        CStructArray<CString, 32> numbers;
        pieces[i].split(numbers, '/', true);
        int const n = numbers.getItemCount();
        if (n != 2 && n != 3) {
            items.clear();
            return false;
        }
        double v[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < n; ++k) {
            if (!parseSteppingNumber(numbers[k], v[k]))
                v[k] = 0.0;
        }
        CRulerCalc::CRulerSteppingItem& item = items.add();
        item.fineStep = v[0];
        item.labelStep = n == 2 ? v[0] : v[1];
        item.coarseStep = n == 2 ? v[1] : v[2];
    }
    return true;
}

// --- set-up ---

long CRuler::init()
{
    // The ruled view may not exist yet. If it cannot be resolved, the ruler listens for ViewReady
    // on its path to get a later update. labelSize is stored scaled and rounded, while labelShift
    // and rulerSize stay unscaled and are scaled where they are used. Example: label-size 20 at
    // scale 1 gives labelSize 20 and minStepSpacing 24. isVertical is only a default until the
    // first update reads "placement".
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A decorative view: a missing stepping parameter disables nothing.
    isDisableOnMissingParam = false;
    isDisableOnInactiveParam = false;
    rulerSteppingParamId = registerUIParam(SteppingParamName, true);
    minMax.bind(this, CString(), CControlEvents::UpdateRuler, nullptr, "min-max");
    minMax.listen(CParamEvents::MinMaxUpdate, CControlEvents::UpdateRuler);
    ruledView.bind(this, CString(), CControlEvents::UpdateRuler, nullptr, "ruled-view");
    ruledView.listen(CViewEvents::ViewAreaUpdate, CControlEvents::UpdateRuler);
    if (!ruledView.get()) {
        CString const path = getStringAttribute("ruled-view");
        if (!path.isEmpty())
            listenObject(buildObjectName(path), CViewEvents::ViewReady, CControlEvents::UpdateRuler);
    }
    isCoordRangeExternal = false;
    isExportChannelsToHint = getBoolAttribute("is-export-channels-to-hint");
    isHairlineInward = getBoolAttribute("is-hairline-inward");
    isShowHairlines = getBoolAttribute("is-show-hairlines");
    isShowLabels = getBoolAttribute("is-show-labels");
    labelFontHeight = getDoubleAttribute("label-font-height");
    labelShift = getDoubleAttribute("label-shift");
    labelTag = getStringAttribute("label-tag");
    rulerSize = getDoubleAttribute("ruler-size");
    isVertical = true;
    calc.isLabelsLinear = getBoolAttribute("is-labels-linear");
    calc.isWaveform = getBoolAttribute("is-waveform");
    calc.labelSize = nearest(applyScale(getDoubleAttribute("label-size")));
    calc.lineCount = getIntAttribute("line-count");
    calc.minStepSpacing = 1.2 * calc.labelSize;
    return 0;
}

long CRuler::initChilds()
{
    // Titles are bound here, after the children exist. The hint is filled at once rather than
    // waiting for the first change event, and RulerReady goes out only after all bindings.
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    calc.valueList.bind(this, CString(), CString(), nullptr, "titles");
    if (!getBoolAttribute("is-ignore-titles-update"))
        calc.valueList.listen(CParamEvents::ValuesChanged, CControlEvents::TitlesUpdate);
    if (isExportChannelsToHint) {
        hintTemplate = getStringAttribute("hint");
        hintValueList.bindRequired(this, CString(), CString(), nullptr, "audio-routing-labels");
        hintValueList.listen(CParamEvents::ValuesChanged, CControlEvents::UpdateHint);
        if (long err = onUpdateHint())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = sendEvent(CControlEvents::RulerReady, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CRuler::requestUpdate()
{
    // Forces the next layout pass to report the area even when it is unchanged, which runs
    // handleViewAreaUpdate. Without a view area nothing happens.
    if (!viewArea)
        return;
    viewArea->isUpdateForced = true;
    if (viewArea->expressionSystem)
        viewArea->expressionSystem->updateObject(viewArea);
}

// --- handlers ---

long CRuler::attrLabelFormat(CAttribute& value)
{
    // An unchanged format returns without an update.
    CString format = value.getString();
    if (format == calc.labelFormat)
        return 0;
    if (!CValueConverter::isTitleFormat(format)) {
        // Printed with the one number it gets, anything else could read or
        // write past it.
        CConsole::logLine(getFullName(), "Invalid label-format \"%s\": \"%s\" used", format.convertToASCII().c_str(),
                          CValueConverter::FallbackTitleFormat);
        format = CValueConverter::FallbackTitleFormat;
    }
    calc.labelFormat = format;
    requestUpdate();
    return 0;
}

long CRuler::attrLabelShift(CAttribute& value)
{
    // The test is written as "not greater", so a NaN shift is ignored like an unchanged one.
    double const shift = value.getDouble(0.0);
    if (!(std::fabs(shift - labelShift) > SameValue))
        return 0;
    labelShift = shift;
    requestUpdate();
    return 0;
}

long CRuler::attrLabelSize(CAttribute& value)
{
    // Scaled, then rounded: 13 at scale 1.5 gives 19.5, stored as 20.
    double const size = nearest(applyScale(value.getDouble(0.0)));
    if (!(std::fabs(size - calc.labelSize) > SameValue))
        return 0;
    calc.labelSize = size;
    requestUpdate();
    return 0;
}

long CRuler::attrMinMax(CAttribute&)
{
    // The value itself is unused; the bound min-max object is read at the next update.
    requestUpdate();
    return 0;
}

long CRuler::attrRulerStepping(CAttribute& value)
{
    // parseRulerStepping clears calc's items first, so after this error the ruler has no stepping
    // items.
    if (!parseRulerStepping(value.getString(), calc.steppingItems))
        return badStepping();
    requestUpdate();
    return 0;
}

long CRuler::onTitlesUpdate()
{
    requestUpdate();
    return 0;
}

long CRuler::onUpdateRuler()
{
    requestUpdate();
    return 0;
}

long CRuler::onUpdateHint()
{
    // Joins the routing labels with ", ", or uses "N/A" when there are none, and puts the result
    // in place of each "%s" of the hint template. The search resumes after the inserted text, so a
    // "%s" inside a label is not replaced again. Example: "Channels: %s" with L and R gives
    // "Channels: L, R".
    CValueList* list = hintValueList.get();
    if (!list)
        return 0;
    CStructArray<CString, 32> const& values = list->getValues(false);
    CString joined;
    for (int i = 0; i < values.getItemCount(); ++i) {
        if (i > 0)
            joined += ", ";
        joined += values[i];
    }
    if (joined.isEmpty())
        joined = "N/A";
    CString text = hintTemplate;
    for (int at = text.find("%s"); at >= 0; at = text.find("%s", at + joined.getLength()))
        text.replace(at, 2, joined);
    // The names are outside text: no substitutions.
    if (long err = setAttributeLiteral("hint", text, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CRuler::handleUIParam(CUIParamChangeData const& data)
{
    // The parameter's text is parsed into a local array first, so a failure leaves calc untouched.
    // Its result is used only when it parses with at least one item. Otherwise the
    // "ruler-stepping" attribute is parsed again, and only its failure is an error.
    if (data.id != rulerSteppingParamId)
        return 0;
    CArray<CRulerCalc::CRulerSteppingItem, 32> items;
    CString text;
    if (data.param)
        data.param->getStringValue(0, text, -1, -1, 0);
    if (parseRulerStepping(text, items) && !items.isEmpty()) {
        calc.steppingItems = items;
    } else if (!parseRulerStepping(getStringAttribute("ruler-stepping"), calc.steppingItems)) {
        return badStepping();
    }
    requestUpdate();
    return 0;
}

// --- the update ---

int CRuler::getSide() const
{
    // Placement codes: 1 bottom, 2 left, 3 right, and 0 for any other value, which is placed along
    // the top edge.
    CString const& placement = getStringAttribute("placement");
    if (placement == "bottom")
        return 1;
    if (placement == "left")
        return 2;
    if (placement == "right")
        return 3;
    return 0;
}

long CRuler::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CView::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CView* ruled = ruledView.get();
    // Without a laid-out ruled view the ticks and labels keep their last state and no
    // HairlinesUpdate is sent.
    if (!ruled || !ruled->viewArea)
        return 0;
    if (CMinMax* range = minMax.get()) {
        calc.isLogarithmic = range->getIsLog();
        calc.scalePower = range->getScalePower();
        calc.minValue = range->getMin();
        calc.maxValue = range->getMax();
    }
    int const side = getSide();
    isVertical = side == 2 || side == 3;
    // The ruler's thickness is fixed across its direction; its length is left to the layout.
    if (viewArea) {
        if (isVertical)
            viewArea->setSizeXManual(applyScale(rulerSize));
        else
            viewArea->setSizeYManual(applyScale(rulerSize));
    }
    CRectangle const t = ruled->viewArea->totalRect;
    CRectangle const c = ruled->viewArea->clipRect;
    if (!isCoordRangeExternal) {
        // The horizontal range runs backwards: a ruled width of 200 gives start 199 and end 0. The
        // vertical range runs from 0 to height - 1.
        calc.coordStart = isVertical ? 0.0 : t.width - 1.0;
        calc.coordEnd = isVertical ? t.height - 1.0 : 0.0;
    }
    // The visible part is taken relative to the ruled view's origin, e.g. clip y 130 on total y
    // 100 gives 30.
    calc.visibleFrom = isVertical ? c.y - t.y : c.x - t.x;
    calc.visibleTo = calc.visibleFrom + (isVertical ? c.height : c.width);
    // The line-count parameter is searched for only until it is found once.
    if (!calc.lineCountParam) {
        CString const path = getStringAttribute("line-count-ui-param");
        if (!path.isEmpty())
            calc.lineCountParam = dynamic_cast<CUIParam*>(findObject(path));
    }
    calc.updatePositions(isVertical);

    tickPoints.clear();
    hairlinePoints.clear();
    for (auto level = calc.hairlines.begin(); level != calc.hairlines.end(); ++level) {
        CStructArray<CRulerCalc::CHairlineItem, 32> const& items = level->value;
        for (int i = 0; i < items.getItemCount(); ++i) {
            CPointInt point;
            bool isAccepted = false;
            // Ticks are placed on the clip edge facing the ruler. They are kept only inside the
            // clip's pixel range: clip y 100 and height 50 accept 100 to 149. Every kept item
            // gives a tick, and only items not marked tick-only also give a hairline.
            if (isVertical) {
                point.x = side == 2 ? pixel(c.x) : pixel(c.x + c.width);
                point.y = pixel(items[i].position + t.y);
                isAccepted = pixel(c.y) <= point.y && point.y <= pixel(c.y + c.height) - 1;
            } else {
                point.x = pixel(items[i].position + t.x);
                point.y = side == 1 ? pixel(c.y + c.height) : pixel(c.y);
                isAccepted = pixel(c.x) <= point.x && point.x <= pixel(c.x + c.width) - 1;
            }
            if (!isAccepted)
                continue;
            tickPoints[level->key].add(point);
            if (!items[i].isTickOnly)
                hairlinePoints[level->key].add(point);
        }
    }
    if (long err = updateLabels(total, t, c))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = sendEvent(CControlEvents::HairlinesUpdate, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Label views form a pool that only grows. Labels beyond the current count are hidden by opacity
// rather than removed. New ones start invisible with "?" as title and their index as element. A
// view without an area is released and reported as an error.
long CRuler::updateLabels(CRectangle const& total, CRectangle const& t, CRectangle const& c)
{
    if (!isShowLabels)
        calc.labels.clear();
    int const n = calc.labels.getItemCount();
    for (int i = n; i < labelViews.getItemCount(); ++i)
        labelViews[i]->setOpacity(0.0);
    while (labelViews.getItemCount() < n) {
        int const i = labelViews.getItemCount();
        CAttributeMap attributes;
        attributes["element"] = i;
        attributes["opacity"] = 0;
        attributes["title"] = "?";
        attributes["tab-group"] = getStringAttribute("tab-group");
        if (isVertical)
            attributes["text-alignment-v"] = "center";
        CObject* child = nullptr;
        if (long err = createChild<CObject>(child, labelTag, CString("label"), true, &attributes, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        auto* label = dynamic_cast<CView*>(child);
        if (!label || !label->viewArea) {
            // Never kept: later updates would place a view that is not there.
            if (child)
                child->release();
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CRuler_update_FailLabel Unable to create a label.");
        }
        labelViews.add(cptr<CView*>(label));
        labelTitles.add(CString());
    }
    int const side = getSide();
    // Each label snaps to the nearest hairline position; ties keep the first found, and with no
    // hairlines it stays at its own coordinate. With hairlines shown, a label on the last pixel
    // row or column of the clip is hidden as well.
    double const half = nearest(calc.labelSize * 0.5);
    int const edge = isShowHairlines ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        CView* label = labelViews[i];
        double const coord = calc.labels[i].first;
        double p = coord, best = 999999.0;
        for (auto level = calc.hairlines.begin(); level != calc.hairlines.end(); ++level) {
            for (int k = 0; k < level->value.getItemCount(); ++k) {
                double const distance = std::fabs(level->value[k].position - coord);
                if (distance < best) {
                    best = distance;
                    p = level->value[k].position;
                }
            }
        }
        double x = 0.0, y = 0.0;
        bool isHidden = false;
        if (isVertical) {
            y = pixel(p + t.y);
            isHidden = y < pixel(c.y) || y > pixel(c.y + c.height) - edge;
            // Vertical labels are centred on the tick: labelSize 20 gives half 10, so a tick at y
            // 120 puts the label's top at 111. Left-side labels sit a scaled rulerSize plus shift
            // left of the clip, and right-side labels sit past its right edge.
            y = y - half + 1;
            x = side == 2 ? pixel(c.x) - nearest(applyScale(rulerSize + labelShift))
                          : pixel(c.x) + nearest(applyScale(labelShift) + c.width);
        } else {
            x = pixel(p + t.x);
            isHidden = x < pixel(c.x) || x > pixel(c.x + c.width) - edge;
            x = x - half;
            y = side == 1 ? pixel(c.y) + nearest(applyScale(labelShift) + c.height)
                          : pixel(c.y) - nearest(applyScale(labelFontHeight + labelShift));
        }
        if (isHidden) {
            label->setOpacity(0.0);
            continue;
        }
        CString const& title = calc.labels[i].second;
        // The title is rewritten only when it differs from the cached one.
        if (title != labelTitles[i]) {
            labelTitles[i] = title;
            // Titles may be a list's names: no substitutions.
            if (long err = label->setAttributeLiteral("title", title, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        double const across = applyScale(rulerSize);
        label->viewArea->setSizeXManual(isVertical ? across : calc.labelSize);
        label->viewArea->setSizeYManual(isVertical ? calc.labelSize : across);
        // Positions are converted from window pixels to offsets within this view's total area.
        label->viewArea->setOuterBorderLeft(x - total.x);
        label->viewArea->setOuterBorderTop(y - total.y);
        label->setOpacity(1.0);
    }
    return 0;
}

// --- drawing ---

bool CRuler::prepareDraw()
{
    // Prepares the colours once for each distinct image index used by the tick levels. It returns
    // whether draw has anything to do: hairlines shown and at least one tick.
    drawData.imageColors.clear();
    int const side = getSide();
    for (auto level = tickPoints.begin(); level != tickPoints.end(); ++level) {
        int const index = imageIndex(level->key, side);
        if (!drawData.imageColors.findNode(index))
            prepareDrawImage(index, true, drawData.imageColors[index]);
    }
    return isShowHairlines && !tickPoints.isEmpty();
}

// Levels whose colours were not prepared are skipped.
void CRuler::draw(CSector const& sector) const
{
    int const side = getSide();
    for (auto level = tickPoints.begin(); level != tickPoints.end(); ++level) {
        int const index = imageIndex(level->key, side);
        auto const* colors = drawData.imageColors.findNode(index);
        if (!colors)
            continue;
        for (int i = 0; i < level->value.getItemCount(); ++i)
            drawImage(sector, index, true, colors->value, level->value[i], 1, 1.0, false, false, false);
    }
}

// --- hairlines for others ---

void CRuler::getLineCoords(CArray<double, 32>& out)
{
    // Gives each hairline as a fraction of the coordinate range, measured from the ruled view's
    // top or left. A range under one pixel gives nothing. Example: vertical range 0 to 199 with
    // ruled y 100 turns a point at y 150 into 50 / 199 ≈ 0.25. The reversed horizontal range (199
    // to 0) takes the other branch and gives the same fraction for x 150.
    out.clear();
    double const range = calc.coordEnd - calc.coordStart;
    if (std::fabs(range) < 1.0)
        return;
    double offset = 0.0;
    if (!isCoordRangeExternal) {
        if (CView* ruled = ruledView.get()) {
            if (ruled->viewArea)
                offset = isVertical ? ruled->viewArea->totalRect.y : ruled->viewArea->totalRect.x;
        }
    }
    for (auto level = hairlinePoints.begin(); level != hairlinePoints.end(); ++level) {
        for (int i = 0; i < level->value.getItemCount(); ++i) {
            double const c = isVertical ? level->value[i].y : level->value[i].x;
            out.add(range > 0 ? (c - calc.coordStart - offset) / range : -(c - calc.coordEnd - offset) / range);
        }
    }
}

// --- entry points ---

long CRuler::_attrLabelFormat(CObject* object, CAttribute& value)
{
    // Each entry point casts to CRuler and wraps a failure with its own source location.
    if (long err = static_cast<CRuler*>(object)->attrLabelFormat(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CRuler::_attrLabelShift(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CRuler*>(object)->attrLabelShift(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CRuler::_attrLabelSize(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CRuler*>(object)->attrLabelSize(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CRuler::_attrMinMax(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CRuler*>(object)->attrMinMax(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CRuler::_attrRulerStepping(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CRuler*>(object)->attrRulerStepping(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CRuler::_onTitlesUpdate(CObject* object)
{
    if (long err = static_cast<CRuler*>(object)->onTitlesUpdate())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CRuler::_onUpdateHint(CObject* object)
{
    if (long err = static_cast<CRuler*>(object)->onUpdateHint())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CRuler::_onUpdateRuler(CObject* object)
{
    if (long err = static_cast<CRuler*>(object)->onUpdateRuler())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
