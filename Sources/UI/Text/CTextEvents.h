#pragma once
// The names of the events of the text views and their edit boxes and the
// keys of their maps, each written once: senders, listeners and handlers use
// these names, so a misspelt one fails to compile instead of going unheard.
// The form is the native window's (Platform/CPlatWindowEvents.h): char arrays
// in a closed struct, usable wherever a C string or a CString is taken. The
// texts are the framework's own.
#include "UI/Views/CViewEvents.h"

namespace ziq {

struct CTextEvents {
    // The clipboard.
    static constexpr char Copy[] = "copy";
    static constexpr char Paste[] = "paste";
    // The ticks of the caret's and the edit box's timers.
    static constexpr char CursorTimer[] = "cursor-timer";
    static constexpr char EditBoxTimer[] = "editbox-timer";
    // The edit box closed with its text, and a key of the virtual keyboard.
    static constexpr char EditBoxTextChanged[] = "editbox-text-changed";
    static constexpr char VirtualKeyboardPress[] = "virtual-keyboard-press";
    // The text view's source list changed.
    static constexpr char TextSourceUpdate[] = "text-source-update";
    // What the text view tells its listeners.
    static constexpr char TextChanged[] = "text-changed";
    static constexpr char SelectedParagraphChanged[] = "selected-paragraph-changed";
    static constexpr char ParagraphTextChanged[] = "paragraph-text-changed";
    static constexpr char ParagraphDblClicked[] = "paragraph-dbl-clicked";
};

struct CTextEventKeys {
    // "editbox-text-changed" and "paragraph-text-changed": the text, its
    // paragraph, and whether the box was left without taking it.
    static constexpr auto& Text = CViewEventKeys::Text;
    static constexpr char ParagraphIndex[] = "paragraph-index";
    static constexpr char IsCancelled[] = "is-cancelled";
    // "virtual-keyboard-press": the key and the keyboard's caps button.
    static constexpr char Key[] = "key";
    static constexpr char CapsButton[] = "caps-button";
};

} // namespace ziq
