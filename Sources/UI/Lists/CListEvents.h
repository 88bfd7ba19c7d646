#pragma once
// The names of the events of the list views (the control array, the export
// slot list) and the keys of their maps, each written once: senders,
// listeners and handlers use these names, so a misspelt one fails to compile
// instead of going unheard. The form is the native window's
// (Platform/CPlatWindowEvents.h): char arrays in a closed struct, usable
// wherever a C string or a CString is taken. The texts are the framework's
// own.

namespace ziq {

struct CListEvents {
    // The control array: its title and value lists changed, and the
    // requests it takes.
    static constexpr char ObjectTitleListUpdate[] = "object-title-list-update";
    static constexpr char ObjectValueListUpdate[] = "object-value-list-update";
    static constexpr char SetObjectValueByString[] = "set-object-value-by-string";
    static constexpr char ToggleDefaultValue[] = "toggle-default-value";
    // The control array has made its children.
    static constexpr char ControlArrayReady[] = "control-array-ready";
    // The visualization's export slots were renamed (the export slot list's
    // and the spectrum container's refresh).
    static constexpr char UpdateSlotNames[] = "update-slot-names";
};

struct CListEventKeys {
    // "popup-result" as the control array passes it on to its commands: the
    // value chosen and its text.
    static constexpr char ObjectValue[] = "object-value";
    static constexpr char ObjectValueString[] = "object-value-string";
    // "set-object-value-by-string": the item's text.
    static constexpr char String[] = "string";
    // "toggle-default-value": the child whose element toggles.
    static constexpr char ObjectIndex[] = "object-index";
};

} // namespace ziq
