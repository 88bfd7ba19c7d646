#pragma once
// The names of the point-curve editor's own events ("ui:control-surface"),
// each written once: the surface registers, raises and follows them through
// these names, so a misspelt one fails to compile instead of going unheard.
// The form is the native window's (Platform/CPlatWindowEvents.h): char arrays
// in a closed struct, usable wherever a C string or a CString is taken. The
// events it shares with other controls are their areas' names. The texts are
// the framework's own.

namespace ziq {

struct CSurfaceEvents {
    // What the surface tells its listeners: set up, a band's filter mode and
    // the number of sliders changed.
    static constexpr char ControlSurfaceReady[] = "control-surface-ready";
    static constexpr char BandModeChanged[] = "band-mode-changed";
    static constexpr char SliderCountChanged[] = "slider-count-changed";
    // The ticks of its own timers, heard under these names (the timers
    // named so as children keep those names as text).
    static constexpr char AutoScrollTimer[] = "auto-scroll-timer";
    static constexpr char FreqNotifyTimer[] = "freq-notify-timer";
    static constexpr char UnholdTimer[] = "unhold-timer";
    // CSV: asked for, the file dialog's answer, its handling, and the
    // commands run when it fails.
    static constexpr char CSVLoad[] = "csv-load";
    static constexpr char CSVSave[] = "csv-save";
    static constexpr char OnCSVLoad[] = "on-csv-load";
    static constexpr char OnCSVSave[] = "on-csv-save";
    static constexpr char PerformCSVLoad[] = "perform-csv-load";
    static constexpr char PerformCSVSave[] = "perform-csv-save";
    static constexpr char ErrorCSVLoad[] = "error-csv-load";
    static constexpr char ErrorCSVSave[] = "error-csv-save";
    // Freeform drawing switched by the document.
    static constexpr char ToggleFreeformDrawing[] = "toggle-freeform-drawing";
    static constexpr char DisableFreeformDrawing[] = "disable-freeform-drawing";
};

} // namespace ziq
