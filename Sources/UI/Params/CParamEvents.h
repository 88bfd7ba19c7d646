#pragma once
// The names of the events the editor's parameter objects send and handle and
// the keys of their maps, each written once: senders, listeners and handlers
// use these names, so a misspelt one fails to compile instead of going
// unheard. The form is the native window's (Platform/CPlatWindowEvents.h):
// char arrays in a closed struct, usable wherever a C string or a CString is
// taken. The texts are the framework's own.

namespace ziq {

struct CParamEvents {
    // A bridge's parameter changed, and a bridge asked to reset one.
    static constexpr char ParamChange[] = "param-change";
    static constexpr char Reset[] = "reset";
    // A UI parameter handle is set up, and its value changed.
    static constexpr char UIParamReady[] = "ui-param-ready";
    static constexpr char ValueChanged[] = "value-changed";
    // The group selector: set up, and the current group changed.
    static constexpr char GroupSelectorReady[] = "group-selector-ready";
    static constexpr char GroupChange[] = "group-change";
    // Value lists and dynamic lists: set up, and their items changed.
    static constexpr char ValueListReady[] = "value-list-ready";
    static constexpr char ValuesChanged[] = "values-changed";
    static constexpr char DynamicListUpdated[] = "dynamic-list-updated";
    // An audio value list's own refresh.
    static constexpr char UpdateValues[] = "update-values";
    // A min-max object: set up, and its range changed.
    static constexpr char MinMaxReady[] = "min-max-ready";
    static constexpr char MinMaxUpdate[] = "min-max-update";
};

struct CParamEventKeys {
    // "group-change": the new group.
    static constexpr char Index[] = "index";
    // "param-change" and "reset": the group and the elements.
    static constexpr char Group[] = "group";
    static constexpr char Element[] = "element";
    static constexpr char ElementOffset[] = "element-offset";
    static constexpr char ElementCount[] = "element-count";
    // "param-change": the element count was set, not the values.
    static constexpr char IsReplacing[] = "is-replacing";
    // "reset": the undo entry to join or make, and where the default comes
    // from.
    static constexpr char UndoId[] = "undo-id";
    static constexpr char DoCreateUndo[] = "do-create-undo";
    static constexpr char UseFirstElement[] = "use-first-element";
};

} // namespace ziq
