#pragma once
// "ui:spectrum-container": a view that draws nothing itself but makes and
// drives spectrum views from nine UI parameters: the instance's own
// channels (main entry), a second channel group (underlay entry), spectra
// other instances publish through export slots (import entries) and stored
// spectra held in a raw data parameter (static entries). It also keeps the
// label lists of imported and static spectra, takes snapshots of its main
// spectrum, writes reference curves and hands freeze requests on.
//
// Views are children made from the run-time template named by
// "spectrum-tag"; entries only point at them and the object tree frees
// them. Everything runs on the editor's main thread.
#include <cstdint>

#include "Audio/Visualization/CAudioVizData.h"
#include "Core/Containers/CArray.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "UI/Controls/Spectrum/CSpectrumLevelSource.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"

namespace ziq {

class CColorSwatch;
class CSpectrum;
class CUIParam;
class CVizExchange;

class CSpectrumContainer : public CView, public CUIParamUpdateHandler, public CSpectrumLevelSource {
public:
    static constexpr char const* Tag = "ui:spectrum-container";
    // Import entries never grow past this: a wild parameter must not make
    // views without end.
    static constexpr int MaxImportEntries = 64;
    // Static entries likewise: a wild document count must not exhaust memory.
    static constexpr int MaxStaticEntries = 64;
    // Translucency of the extra source's views.
    static constexpr double ExtraViewOpacity = 0.55;
    // Reference curves: 44.1 kHz, 4096-point transform, mean over 60 s.
    static constexpr int ReferenceKinds = 6;
    static constexpr double ReferenceSampleRate = 44100.0;
    static constexpr int ReferenceFFTSize = 4096;
    static constexpr double ReferenceDuration = 60.0;
    static constexpr double ReferenceLevel = -45.0; // dB at 1 kHz

    using CView::operator new;
    using CView::operator delete;

    // One displayed spectrum.
    struct CSpectrumStruct {
        int32_t colorIndex = 0;
        double gainShift = 0.0; // dB
        CString groupSelector;  // for the main view; empty: the template's
        bool isEnabled = false;
        bool isStatic = false;
        bool isVisible = true;
        cptr<CSpectrum*> spectrum;      // a child; not owned
        cptr<CSpectrum*> extraSpectrum; // a child; not owned
        int32_t builtExportSlot = 0;    // the slot the present views were made with
        int32_t exportSlot = -1;        // -1: this instance's channels
        CString extraVizName;           // empty: no extra view
    };

    CTarget<CColorSwatch*> colorSwatchTarget;
    CStructArray<CSpectrumStruct, 32> importEntries;
    int32_t importSlotCount = 0;
    bool isAlwaysShowImportSpectrums = false;
    bool isExtractImportColorFromSlotName = false;
    CSpectrumStruct mainEntry;
    CTarget<CObject*> importListTarget;
    CTarget<CObject*> staticListTarget;
    CStructArray<CSpectrumStruct, 32> staticEntries;
    CUIParam* importSlotsParam = nullptr;         // not owned
    CUIParam* importColorParam = nullptr;         // not owned
    CUIParam* underlayGroupParam = nullptr;       // not owned
    CUIParam* showImportSpectrumsParam = nullptr; // not owned
    CUIParam* staticColorParam = nullptr;         // not owned
    CUIParam* staticDataParam = nullptr;          // not owned
    CUIParam* staticEnableParam = nullptr;        // not owned
    CUIParam* staticNameParam = nullptr;          // not owned
    CUIParam* staticShiftParam = nullptr;         // not owned
    CSpectrumStruct underlayEntry;
    bool useUnderlay = false;
    CTarget<CVizExchange*> vizExchangeTarget;
    // The import ceiling is told once.
    bool isImportCeilingLogged = false;

    CSpectrumContainer();
    ~CSpectrumContainer() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;

    void registerParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int offset, int count) override;

    // --- handlers ---
    // args: "index" (-1 main and underlay, else an import entry), handed
    // on whole to each view.
    virtual long onFreeze(CAttributeMap& args);
    virtual long onSpecImportListReady();
    virtual long onSpecStaticListReady();
    virtual long onUpdateSlotNames();

    // --- views ---
    long rebuildSpectrums();
    long rebuildSingleSpectrum(CSpectrumStruct& entry);
    long createSpectrum(cptr<CSpectrum*>& view, CString const& groupSelector, CString const& vizName, int colorIndex,
                        int exportSlot, int exportGroup, bool isStatic, double gainShift, bool isVisible);

    // --- labels, snapshots and reference curves ---
    long updateImportSpectrums();
    long updateStaticSpectrums();
    long clearAllSpectrums();
    CSpectrum* getStaticSpectrum(int index);
    // Record main is the main entry, record extra the underlay entry; view 1
    // is an entry's extra view.
    CSpectrumBuilder const* getLevelCurve(int record, int view) override;
    bool isReadyToTakeSnapshot(bool useExtraView);
    // Stores the main entry's summed spectrum into static element `index`
    // and switches it on; without a usable sum nothing changes.
    long takeSnapshot(int index, bool useExtraView);
    // Reference curve `kind` (0 flat, 1 and 2 -3 and -6 dB an octave, 3 to
    // 5 A, B and C weighting) into static element `index`, switched on;
    // any other kind stores nothing.
    long predefSnapshot(int index, int kind);

    // A parameter value as an integer: half away from zero, held to the
    // int range, 0 for a value that is not a number.
    static int roundToInt(double value);
    // The gain shift a static-shift text gives: [sign] digits [("."|",")
    // digits] [("e"|"E") [sign] digits]; anything else gives 0.
    static double parseGainShift(CString const& text);
    // The reference curve of `kind` in dB; false for a kind outside 0 to 5.
    static bool makeReferenceSpectrum(int kind, CAudioVizDataSpectrum& out);

    static long _onFreeze(CObject* object, CAttributeMap& args);
    static long _onSpecImportListReady(CObject* object);
    static long _onSpecStaticListReady(CObject* object);
    static long _onUpdateSlotNames(CObject* object);

private:
    // Grows the import entries to `count`, held to the ceiling (logged).
    void growImportEntries(int count);
    long applyViewSettings(CSpectrum* view, CSpectrumStruct const& entry);
    // The view of the main entry a snapshot takes.
    CSpectrum* snapshotView(bool useExtraView) const;
    long switchStaticOn(int index);
    long freezeEntry(CSpectrumStruct& entry, CAttributeMap& args);
};

} // namespace ziq
