/*
 * Places one text label per value of the bound ".scale" value list on an arc around a knob. The
 * labels are created as overlay children whenever the list reports new values, and are kept when
 * the texts are unchanged. handleViewAreaUpdate then positions each label by its index. Sizes are
 * held in UI-scaled pixels and divided by the UI scale again when they are passed as label
 * attributes.
 */
#include "UI/Controls/CKnobLabels.h"

#include <cmath>
#include <numbers>

#include "Core/CApplication.h"
#include "Core/CErrorCodeInfo.h"
#include "Core/CObjectCreate.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

CKnobLabels::~CKnobLabels()
{
    scale.reset();
}

CObject* CKnobLabels::create()
{
    return new CKnobLabels;
}

void CKnobLabels::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regEvent("scale-values-change", &_onScaleValuesChange);
}

long CKnobLabels::registerClass()
{
    return CApplication::registerClass({Tag, &create, &registerHandlers});
}

long CKnobLabels::initChilds()
{
    if (long err = CPicture::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The scaled sizes must be set before onScaleValuesChange below, which divides them back by
    // the UI scale for the label attributes.
    double const uiScale = getUIScale();
    radius = Radius * uiScale;
    labelWidth = LabelWidth * uiScale;
    labelHeight = LabelHeight * uiScale;
    scale.bindRequired(this, ".scale", CString(), nullptr, CString());
    // The list's "values-changed" is re-sent as this object's "scale-values-change", which
    // registerHandlers maps to onScaleValuesChange.
    scale.listen("values-changed", "scale-values-change");
    // Builds the labels at once rather than waiting for the first change event.
    if (long err = onScaleValuesChange())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CKnobLabels::queueAreaUpdate()
{
    if (!viewArea)
        return;
    // Forces an area update so that handleViewAreaUpdate runs and places the labels even when the
    // knob's size is unchanged.
    viewArea->isUpdateForced = true;
    if (viewArea->expressionSystem)
        viewArea->expressionSystem->updateObject(viewArea);
}

long CKnobLabels::onScaleValuesChange()
{
    // The list announces every refresh; the same texts keep their labels.
    if (CValueList* same = scale.get()) {
        CStructArray<CString, 32> const& values = same->getValues(false);
        // An empty list never counts as unchanged, so it always goes through the rebuild, which
        // releases any old labels.
        bool isSame = values.getItemCount() == labelTexts.getItemCount() &&
                      values.getItemCount() == labels.getItemCount() && values.getItemCount() > 0;
        for (int i = 0; isSame && i < values.getItemCount(); ++i)
            isSame = labels[i] && labelTexts[i] == values[i];
        if (isSame)
            return 0;
    }
    labelTexts.clear();
    for (int i = 0; i < labels.getItemCount(); ++i) {
        if (labels[i])
            labels[i]->releaseBridged();
    }
    labels.clear();
    // Without the list there is no scale to show.
    CValueList* list = scale.get();
    int const n = list ? list->getValues(false).getItemCount() : 0;
    // Slots start null so that handleViewAreaUpdate skips labels that were never created when a
    // creation fails partway through.
    labels.setItemCount(n);
    for (int i = 0; i < n; ++i)
        labels[i] = nullptr;
    if (n < 1) {
        queueAreaUpdate();
        return 0;
    }
    double const uiScale = getUIScale();
    for (int i = 0; i < n; ++i) {
        CAttributeMap attributes;
        attributes["placement"] = "overlay";
        attributes["text-alignment"] = "center";
        attributes["title"] = list->getValues(false)[i];
        attributes["width"] = labelWidth / uiScale;
        attributes["height"] = labelHeight / uiScale;
        CString const tag = getStringAttribute("knob-labels-label-tag");
        CObject* child = nullptr;
        if (long err = createChild<CObject>(child, tag, CString("label"), true, &attributes, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        labels[i] = dynamic_cast<CView*>(child);
        labelTexts.add(list->getValues(false)[i]);
        // A child that is not a view is an error; its slot stays null and the remaining labels are
        // not created.
        if (!labels[i])
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CKnobLabels_initChilds_FailScaleLabels Unable to create scale labels.");
    }
    queueAreaUpdate();
    return 0;
}

long CKnobLabels::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CPicture::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!scale.get())
        return 0;
    int const n = labels.getItemCount();
    bool const isSingle = n == 1;
    for (int i = 0; i < n; ++i) {
        CView* label = labels[i];
        if (!label || !label->viewArea)
            continue;
        // Labels spread evenly from t = 0 to t = 1: with 5 labels t is 0, 0.25, 0.5, 0.75 and 1,
        // and a single label sits at 0.5.
        double const t = isSingle ? 0.5 : double(i) / (n - 1);
        // The angle covers 70% of a turn starting 15% in, less a quarter turn: t = 0 gives -0.2π,
        // t = 0.5 gives π/2 and t = 1 gives 1.2π, leaving a 30% gap.
        double const a = (0.15 + 0.7 * t) * 2 * std::numbers::pi - std::numbers::pi / 2;
        // Subtracting cos and sin puts the middle label (a = π/2) straight above the centre, the
        // first one lower left and the last one lower right, given that a smaller top offset is
        // higher.
        label->viewArea->setOuterBorderLeft((total.width - labelWidth) / 2 - radius * std::cos(a));
        label->viewArea->setOuterBorderTop((total.height - labelHeight) / 2 - radius * std::sin(a));
    }
    return 0;
}

long CKnobLabels::_onScaleValuesChange(CObject* object)
{
    if (long err = static_cast<CKnobLabels*>(object)->onScaleValuesChange())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
