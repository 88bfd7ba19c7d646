#pragma once
// The names of the events of the dynamic colours and palettes and the keys
// of their maps, each written once: senders, listeners and handlers use these
// names, so a misspelt one fails to compile instead of going unheard. The
// form is the native window's (Platform/CPlatWindowEvents.h): char arrays in
// a closed struct, usable wherever a C string or a CString is taken. The
// texts are the framework's own.

namespace ziq {

struct CGraphicsEvents {
    // A dynamic colour reports a computation to its palette.
    static constexpr char ColorChange[] = "color-change";
    // The palette changed, by its colours or by its parameter.
    static constexpr char DynamicPaletteUpdated[] = "dynamic-palette-updated";
    static constexpr char PaletteUpdatedFromParam[] = "palette-updated-from-param";
};

struct CGraphicsEventKeys {
    // "color-change": the colour object, its names and whether it changed.
    static constexpr char Color[] = "color";
    static constexpr char ColorName[] = "color-name";
    static constexpr char ColorHoverName[] = "color-hover-name";
    static constexpr char WasChanged[] = "was-changed";
};

} // namespace ziq
