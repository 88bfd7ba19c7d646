#pragma once
// The names of the messages between the audio side's interfaces and an
// editor's interface clients, each written once: a message is run as the
// event of its name on the other side, so both sides write and register it
// through these names and a misspelt one fails to compile instead of going
// unheard. As with the window events (Platform/CPlatWindowEvents.h), each is
// a char array in a closed struct, usable wherever a C string or a CString is
// taken. The texts are the framework's own.

namespace ziq {

struct CParamMessages {
    // Editor to audio side: parameters and the registry.
    static constexpr char ListenParam[] = "listen-param";
    static constexpr char UnlistenParam[] = "unlisten-param";
    static constexpr char ChangeParam[] = "change-param";
    static constexpr char ResetParam[] = "reset-param";
    static constexpr char ListenRegistry[] = "listen-registry";
    static constexpr char UnlistenRegistry[] = "unlisten-registry";
    // Editor to audio side: undo.
    static constexpr char CreateUndoData[] = "create-undo-data";
    static constexpr char RemoveUndoData[] = "remove-undo-data";
    static constexpr char SubmitUndoData[] = "submit-undo-data";
    static constexpr char RequestUndoHistory[] = "request-undo-history";
    static constexpr char SetUndoHistoryPos[] = "set-undo-history-pos";
    // Editor to audio side: programs and presets.
    static constexpr char SetCurrentProgram[] = "set-current-program";
    static constexpr char RenamePreset[] = "rename-preset";
    static constexpr char ActivateFactoryPreset[] = "activate-factory-preset";
    static constexpr char ActivatePreset[] = "activate-preset";
    static constexpr char RequestPreset[] = "request-preset";
    static constexpr char RequestBank[] = "request-bank";
    static constexpr char SetDefaultPreset[] = "set-default-preset";
    static constexpr char ActivateDefaultPreset[] = "activate-default-preset";
    static constexpr char ExchangeShadowPreset[] = "exchange-shadow-preset";
    static constexpr char UpdateShadowPreset[] = "update-shadow-preset";
    // Audio side to editor.
    static constexpr char UpdateParam[] = "update-param";
    static constexpr char UpdateParamInfo[] = "update-param-info";
    static constexpr char UpdateRegistry[] = "update-registry";
    static constexpr char RegistryData[] = "registry-data";
    static constexpr char UpdateUndoHistory[] = "update-undo-history";

    // Editor to the audio interface: visualization and the channel layout.
    static constexpr char ListenViz[] = "listen-viz";
    static constexpr char UnlistenViz[] = "unlisten-viz";
    static constexpr char RequestVizData[] = "request-viz-data";
    static constexpr char RequestExportSlotNames[] = "request-export-slot-names";
    static constexpr char RequestInternalChannelCount[] = "request-internal-channel-count";
    static constexpr char RequestGroupCount[] = "request-group-count";
    static constexpr char RequestIOChannelCounts[] = "request-io-channel-counts";
    static constexpr char RequestSampleRate[] = "request-sample-rate";
    // Also the editor's own event that has the client send it.
    static constexpr char ImportChannelLabels[] = "import-channel-labels";
    // The audio interface to editor (the client passes the counts and the
    // sample rate on to its listeners under the same names).
    static constexpr char ClearClient[] = "clear-client";
    static constexpr char StartViz[] = "start-viz";
    static constexpr char StopViz[] = "stop-viz";
    static constexpr char UpdateInternalChannelCount[] = "update-internal-channel-count";
    static constexpr char UpdateGroupCount[] = "update-group-count";
    static constexpr char UpdateIOChannelCounts[] = "update-io-channel-counts";
    static constexpr char UpdateSampleRate[] = "update-sample-rate";
    static constexpr char VizData[] = "viz-data";
    static constexpr char ExportSlotNames[] = "export-slot-names";
};

} // namespace ziq
