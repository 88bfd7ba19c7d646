#pragma once
// The text view ("ui:textview"): every label, markup text, selectable list,
// popup menu and edit field of the editor. It owns one editor, which is also
// its line layout, and keeps in its own fields what the view adds: options
// read once at init, the text source, the tab group, the edit box and the
// clip regions its rows and selection are redrawn through.
//
// The implementation is split by concern: CTextView.cpp (creation,
// registration, the owner hooks), CTextViewAttrs.cpp (attribute handlers),
// CTextViewInit.cpp (init, children, release), CTextViewDraw.cpp (sizing and
// drawing), CTextViewSources.cpp (text sources), CTextViewPointer.cpp
// (pointer input), CTextViewLists.cpp (list results and sub-lists),
// CTextViewFocus.cpp (focus and keys), CTextViewEditBox.cpp (edit box and
// virtual keyboard).
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Params/CValueList.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Text/CTextOwner.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CGlobalSettings.h"
#include "UI/Windows/CTextViewMarker.h"

namespace ziq {

class CColor;
class CDynList;
class CImageLayer;
class CSector;

class CTextView : public CView, public CTextOwner, public CTextViewMarker {
public:
    static constexpr char const* Tag = "ui:textview";
    // Document children that hold paragraphs: plain objects.
    static constexpr char const* ParagraphTag = "ui:textview-p";
    static constexpr char const* BreakTag = "ui:textview-br";
    // Indices of the view's colour table.
    enum EColorIndex : int {
        ColorHover = 0,
        ColorSelect = 1,
        ColorSelectText = 2,
        ColorText = 3,
        ColorText1 = 4,
        ColorText2 = 5,
    };

    // What prepareDraw resolves on the main thread for draw.
    struct CDrawData {
        CColor const* hoverColour = nullptr;
        CColor const* selectColour = nullptr;
        CColor const* selectTextColour = nullptr;
        CMap<int, bool> subListParagraphs;
        CMap<int, CColor const*> slotColours; // colour index 3, 4, 5
        // Colour name of an inline image followed by the layer's colour key.
        CMap<CString, CColor const*> namedColours;
    };

    int32_t mainClipRegion = 0;
    CPtrKeeper<CTextEditor*> editor;
    int32_t cursorClipRegion = 0;
    double disabledParagraphOpacity = 0.0;
    bool doSendSameResult = false;
    bool doUpdateWhenFocused = false;
    CDrawData drawData;
    CTarget<CDynList*> dynListSource;
    CImageLayer* subListArrowImage = nullptr; // not owned
    int32_t dynListId = 0;
    int32_t dynListParentId = 0;
    int32_t dynListParentItem = 0;
    CString editBoxPopupName;
    int32_t editBoxRequestedParagraph = -1; // negative: the selected one
    CObject* editBoxTimer = nullptr;        // not owned
    int32_t editedParagraph = -1;
    CString fontName;
    CTarget<CGlobalSettings*> globalSettings;
    bool selectionRegionsActive = false;
    int32_t hoverClipRegion = 0;
    bool isAcceptEnter = false;
    bool isEditBoxOnClick = false;
    bool isPressPending = false;
    bool isEditBoxOnDblClick = false;
    bool isEditBoxOnSingleClick = false;
    bool isFocused = false;
    bool isShowingNoItemsTitle = false;
    bool isDragging = false;
    bool isSelectAllOnFocus = false;
    bool isTextWrapped = false;
    bool isVirtualKeyboardAllowed = false;
    double lastTextHeight = 0.0;
    int32_t maxParagraphLength = 0; // 0 or less: no limit
    double maxTextHeight = 0.0;     // only above 1.0 it limits
    bool isEditBoxShowPending = false;
    bool isVirtualKeyboardCheckPending = false;
    CString textAtFocus;
    int32_t scrollToParagraph = -1;
    double scrollToDeadline = 0.0;        // getTime() seconds
    CRectangle* selectionRects = nullptr; // the editor's three
    int32_t selectedParagraphClipRegion = 0;
    int32_t selectionClipRegions[3] = {};
    CString separatorChar;
    CString tabGroupListName; // ".tab-group-value-list-<group>", empty: none
    CTarget<CValueList*> valueListSource;
    CStructArray<CString, 32> listItems;
    CString title;

    CTextView();
    ~CTextView() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);
    // "ui:textview", and the paragraph children as plain objects.

    // --- attributes ---
    virtual long attrFontName(CAttribute& value);
    virtual long attrIsParagraphHoverable(CAttribute& value);
    virtual long attrIsParagraphSelectable(CAttribute& value);
    virtual long attrIsTextWrapped(CAttribute& value);
    virtual long attrLineHeightModifier(CAttribute& value);
    virtual long attrMaxTextHeight(CAttribute& value);
    virtual long attrParagraphHoverColor(CAttribute& value);
    virtual long attrParagraphSelectColor(CAttribute& value);
    virtual long attrParagraphSelectTextColor(CAttribute& value);
    virtual long attrParagraphSpacing(CAttribute& value);
    virtual long attrTextAlignment(CAttribute& value);
    virtual long attrTextAlignmentV(CAttribute& value);
    virtual long attrTextColor(CAttribute& value);
    virtual long attrTextColor1(CAttribute& value);
    virtual long attrTextColor2(CAttribute& value);
    virtual long attrTitle(CAttribute& value);

    // --- events ---
    virtual long onAutoClick(CAttributeMap& params);
    virtual long onCopy();
    virtual long onCursorTimer();
    virtual long onEditBoxTextChanged(CAttributeMap& params);
    virtual long onEditBoxTimer();
    virtual long onPaste();
    virtual long onTextSourceUpdate();
    virtual long onVirtualKeyboardPress(CAttributeMap& params);
    // Sends "text-changed"; the read-out replaces it.
    virtual long handleTextChange();
    long updateCompactSize() override;

    // --- life ---
    long init() override;
    long initChilds() override;
    void performRelease() override;
    // The new paragraph's index; a failed size update is only logged.
    int addParagraph(CString const& text, bool updateSize);
    // Clamps the selection after the paragraphs changed; with sendEvent
    // "selected-paragraph-changed" goes out before the new selection.
    long updateSelectedParagraph(bool sendEvent);

    // --- focus and keys ---
    long onBlur() override;
    long onFocus(CAttributeMap& params) override;
    long onKeyPress(CAttributeMap& params) override;
    long processTabKey(bool isBackward);
    long changeFocus(CString const& viewName, bool isTab);

    // --- pointer ---
    long onMouseEnter() override;
    long onMouseExit() override;
    long onMouseTopExit() override;
    long onMouseMove(CAttributeMap& params) override;
    long onMousePress(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
    long onMouseReleaseR(CAttributeMap& params) override;
    long onMouseWheel(CAttributeMap& params) override;

    // --- sizing and drawing ---
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    void updateClipRegions();
    long updateRatio();
    long doScrollToParagraph();
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;

    // --- text sources and lists ---
    long updateFromTextSource();
    // Runs when "text-source" names a dynamic list: takes its parent id and
    // item, listens to it, fills the view. isBound: it named one.
    long initDynListSource(bool& isBound);
    long openDynamicSubList(int item, bool& opened);
    // Steps of the left release: the selection report, the close on a
    // click on the selected item, the edit-after-click timer.
    long reportSelection();
    long closeOnSelectedClick();
    void cancelEditBoxTimer();
    long startEditBoxTimer();

    // --- edit box ---
    long showEditBox(int paragraphIndex, bool askOwner);
    long doShowEditBox();
    void hideEditBox();

    // --- what the editor asks of its owner ---
    void redrawTextArea(CRectangle const& area) override;
    void recompactTextArea() override;
    void redrawWholeView() override;

    static long _attrFontName(CObject* object, CAttribute& value);
    static long _attrIsParagraphHoverable(CObject* object, CAttribute& value);
    static long _attrIsParagraphSelectable(CObject* object, CAttribute& value);
    static long _attrIsTextWrapped(CObject* object, CAttribute& value);
    static long _attrLineHeightModifier(CObject* object, CAttribute& value);
    static long _attrMaxTextHeight(CObject* object, CAttribute& value);
    static long _attrParagraphHoverColor(CObject* object, CAttribute& value);
    static long _attrParagraphSelectColor(CObject* object, CAttribute& value);
    static long _attrParagraphSelectTextColor(CObject* object, CAttribute& value);
    static long _attrParagraphSpacing(CObject* object, CAttribute& value);
    static long _attrTextAlignment(CObject* object, CAttribute& value);
    static long _attrTextAlignmentV(CObject* object, CAttribute& value);
    static long _attrTextColor(CObject* object, CAttribute& value);
    static long _attrTextColor1(CObject* object, CAttribute& value);
    static long _attrTextColor2(CObject* object, CAttribute& value);
    static long _attrTitle(CObject* object, CAttribute& value);
    static long _onAutoClick(CObject* object, CAttributeMap& params);
    static long _onCopy(CObject* object);
    static long _onCursorTimer(CObject* object);
    static long _onEditBoxTextChanged(CObject* object, CAttributeMap& params);
    static long _onEditBoxTimer(CObject* object);
    static long _onPaste(CObject* object);
    static long _onTextSourceUpdate(CObject* object);
    static long _onVirtualKeyboardPress(CObject* object, CAttributeMap& params);

private:
    long noEditorError() const;
    // Sets "compact-width" (axis 0) or "compact-height" (1) unless the
    // attribute holds that number set at this scale already: its handler
    // reads the number back from text, a cost on every read-out change.
    long setCompactSize(int axis, double value, double scale);
    double compactScales[2] = {0.0, 0.0}; // the scale each was last set at
    // The tab group's list under the window's root view; null when none.
    CValueList* findTabGroupList() const;
    // Appends this view to its tab group's list, made when missing.
    long joinTabGroup();
    // The first paragraphs from the text source or the document children.
    long initParagraphSource();
    // Sets colour `index` of the view's table and queues a full redraw.
    void setTextViewColor(int index, CAttribute& value);
};

} // namespace ziq
