#pragma once
// The names of the controls' own events (buttons, selectors, controllers,
// rulers, scroll bars, spectra, dialogs) and the keys of their maps, each
// written once: senders, listeners and handlers use these names, so a
// misspelt one fails to compile instead of going unheard. The form is the
// native window's (Platform/CPlatWindowEvents.h): char arrays in a closed
// struct, usable wherever a C string or a CString is taken. A key a lower
// area already names is that same array. The texts are the framework's own.
#include "UI/Params/CParamEvents.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

struct CControlEvents {
    // Buttons: an item list changed, the A/B copy button is made, a popup
    // button's check, a shared attribute's toggle, and the A/B swap asked of
    // the plug-in commands.
    static constexpr char ItemListUpdated[] = "item-list-updated";
    static constexpr char CopyButtonReady[] = "copy-button-ready";
    static constexpr char PopupToggleCheckPress[] = "popup-toggle-check-press";
    static constexpr char PopupToggleCheckRelease[] = "popup-toggle-check-release";
    static constexpr char SharedAttrToggle[] = "shared-attr-toggle";
    static constexpr char OnAB[] = "on-ab";
    // Selectors: what their buttons report, and their lists changed.
    static constexpr char ButtonReleased[] = "button-released";
    static constexpr char ButtonEnter[] = "button-enter";
    static constexpr char ButtonExit[] = "button-exit";
    static constexpr char ButtonCancelledR[] = "button-cancelled-r";
    static constexpr char ButtonPressedR[] = "button-pressed-r";
    static constexpr char ButtonReleasedR[] = "button-released-r";
    static constexpr char ButtonXButton[] = "button-xbutton";
    static constexpr char RebuildButtons[] = "rebuild-buttons";
    static constexpr char SharedBanksUpdate[] = "shared-banks-update";
    // The command that tells the user a stored bank list was damaged and
    // kept aside (on the preset windows and on the main window).
    static constexpr char ErrorBanksDamaged[] = "error-banks-damaged";
    // Controllers: the undo history and a parameter group's copy and reset.
    static constexpr char HistoryChange[] = "history-change";
    static constexpr char UndoClicked[] = "undo-clicked";
    static constexpr char RedoClicked[] = "redo-clicked";
    static constexpr char CopyGroup[] = "copy-group";
    static constexpr char ResetGroup[] = "reset-group";
    // A UI parameter controller's scaling gesture.
    static constexpr char StartScale[] = "start-scale";
    static constexpr char Scale[] = "scale";
    static constexpr char AdvanceScale[] = "advance-scale";
    static constexpr char FinishScale[] = "finish-scale";
    // Knob labels: the scale's values changed.
    static constexpr char ScaleValuesChange[] = "scale-values-change";
    // Rulers: set up, their lists and range changed, and their hairlines.
    static constexpr char RulerReady[] = "ruler-ready";
    static constexpr char UpdateRuler[] = "update-ruler";
    static constexpr char TitlesUpdate[] = "titles-update";
    static constexpr char UpdateHint[] = "update-hint";
    static constexpr char HairlinesUpdate[] = "hairlines-update";
    // Scroll bars.
    static constexpr char Scroll[] = "scroll";
    static constexpr char ScrollBy[] = "scroll-by";
    static constexpr char ScrollStart[] = "scroll-start";
    static constexpr char ScrollStop[] = "scroll-stop";
    static constexpr char ScrollTimer[] = "scroll-timer";
    static constexpr char ChangeRatioBy[] = "change-ratio-by";
    static constexpr char ScrolledViewChanged[] = "scrolled-view-changed";
    static constexpr char SwitchSnapshot[] = "switch-snapshot";
    // Spectra and their container.
    static constexpr char Freeze[] = "freeze";
    static constexpr char AudioChannelListUpdate[] = "audio-channel-list-update";
    static constexpr char AudioChannelNamesUpdate[] = "audio-channel-names-update";
    static constexpr char AudioGroupNameUpdate[] = "audio-group-name-update";
    static constexpr char MinMaxFreqUpdate[] = "min-max-freq-update";
    static constexpr char SpecImportListReady[] = "specimport-list-ready";
    static constexpr char SpecStaticListReady[] = "specstatic-list-ready";
    // The plug-in information list and the version check.
    static constexpr char SelNext[] = "sel-next";
    static constexpr char SelPrev[] = "sel-prev";
    static constexpr char Check[] = "check";
    static constexpr char UrlOpenFailed[] = "url-open-failed";
    // The error message's copy button.
    static constexpr char CopyToClipboard[] = "copy-to-clipboard";
};

struct CControlEventKeys {
    // "popup-result" and the selectors' button events: the item or button.
    static constexpr auto& Index = CViewEventKeys::Index;
    // "popup-result" of the quick preset selector: the list and its item.
    static constexpr char SelectedList[] = "selected-list";
    static constexpr char SelectedIndex[] = "selected-index";
    // "copy-group": the destination, as typed.
    static constexpr auto& Text = CViewEventKeys::Text;
    // The scaling gesture: the factor and the elements it scales.
    static constexpr char Scale[] = "scale";
    static constexpr auto& Element = CParamEventKeys::Element;
    static constexpr auto& ElementCount = CParamEventKeys::ElementCount;
    // A knob driven from a level meter (inverted for the linked knobs).
    static constexpr char IsFromLevelMeter[] = "is-from-level-meter";
    static constexpr char IsFromLevelMeterAndInverse[] = "is-from-level-meter-and-inverse";
    // "scroll": the offset to scroll to.
    static constexpr char Offset[] = "offset";
    // "freeze": the entry (-1 for the main one), the button and its state.
    static constexpr char Source[] = "source";
    static constexpr char State[] = "state";
};

} // namespace ziq
