#pragma once
// Events the editor's interface objects raise for the views (not messages
// of the audio-editor protocol, which are in CParamMessages.h), written once.
// The texts are the framework's own.

namespace ziq {

struct CInterfaceEvents {
    // The interface client's undo history changed.
    static constexpr char UndoHistoryChanged[] = "undo-history-changed";
    // The visualisation exchange's export slots were renamed.
    static constexpr char ExportSlotNamesChanged[] = "export-slot-names-changed";
    // The connector's base data, and its hand-over to the editor's thread.
    static constexpr char ProcessBaseData[] = "process-base-data";
    static constexpr char ProcessBaseDataProxy[] = "process-base-data-proxy";
    // The visualisation exchange's own timer tick.
    static constexpr char OnTimer[] = "on-timer";
};

} // namespace ziq
