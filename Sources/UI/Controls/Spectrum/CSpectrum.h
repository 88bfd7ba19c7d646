#pragma once
// "ui:spectrum": a view drawing one spectrum curve, optionally filled below.
// A live view takes the spectrum records of the visualisation exchange, one
// channel slot per displayed channel, expires slots that get no data and can
// be frozen; a static view shows a stored spectrum ("aspc") taken from a raw
// data UI parameter, which files and the analysis of a WAVE file fill. The
// curve comes from the view's spectrum builder.
//
// Threads: everything runs on the editor's main thread except draw, which
// runs on render workers and reads only what prepareDraw left (the builder's
// curve, the colour and the fill flags).
#include <cstdint>

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Visualization/CAudioVizData.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Memory/CRefCountVariable.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CVizListener.h"
#include "UI/Graphics/CSpectrumBuilder.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"

namespace ziq {

class CButton;
class CColor;
class CColorSwatch;
class CMinMax;
class CParamGroupSelector;
class CProgressBar;
class CUIParam;
class CValueList;
class CVizExchange;
class CWaveFile;

class CSpectrum : public CView, public CUIParamUpdateHandler, public CVizListener {
public:
    static constexpr char const* Tag = "ui:spectrum";
    // Changes up to this much are no changes.
    static constexpr double SameValue = 2.220446049250313e-16;
    // Inactivity timeouts up to this long switch expiry off.
    static constexpr double MinInactiveTimeout = 0.01;
    // Areas narrower or lower than this have nothing to build.
    static constexpr double MinArea = 1e-5;
    // Frames a WAVE file analysis reads at a time.
    static constexpr int WaveReadFrames = 8192;
    static constexpr int MinFFTSize = 2;
    // The longest transform whose levels a stored spectrum can hold.
    static constexpr int MaxFFTSize = 1 << 21;
    // The most memory the buffers of one analysis may take: the rings of
    // many channels at a long transform would otherwise ask for gigabytes.
    static constexpr long long MaxAnalysisBytes = 256LL << 20;
    // The channels a record of an export slot can name: one port's.
    static constexpr int MaxChannelSlots = 16;
    // Fill and line strengths of the curve.
    static constexpr double FillWeight = 0.45;
    static constexpr double LineWeight = 1.0;

    // Both bases below the view are framework objects too: one set of
    // allocation operators.
    using CView::operator new;
    using CView::operator delete;

    CTarget<CValueList*> channelListTarget;  // ".audio-channel-list": channel letters
    CTarget<CValueList*> channelNamesTarget; // ".audio-channel-names"
    CTarget<CValueList*> groupNameTarget;    // ".audio-group-name"
    CString channelNames;                    // joined with ","
    CTarget<CColorSwatch*> colorSwatchTarget;
    double inactiveTimeout = 0.0; // seconds
    // -1: this instance's selected group; 0 or more: that export slot;
    // below -1: no data.
    int32_t exportSlot = 0;
    CButton* freezeButton = nullptr;       // not owned; read through getFreezeButton
    CColor const* spectrumColor = nullptr; // not owned
    CString groupName;
    bool isClearPending = false;
    bool isFilledDisplay = false;
    bool isFrozen = false;
    bool isStatic = false;
    bool isStaticFilledDisplay = false;
    CArray<double, 32> channelDataTimes; // view time of each slot's last record
    CTarget<CMinMax*> minMaxTarget;      // levels, dB
    CTarget<CMinMax*> minMaxFreqTarget;  // frequencies, Hz
    bool isAreaChanged = false;
    bool isGraphDirty = false;
    CTarget<CParamGroupSelector*> groupSelectorTarget;
    // Exactly one after init; every operation works on the first.
    CInitArray<CPtrKeeper<CSpectrumBuilder*>, 32> builders;
    CUIParam* filledDisplayParam = nullptr;       // not owned
    CUIParam* staticFilledDisplayParam = nullptr; // not owned
    CUIParam* slopeParam = nullptr;               // not owned
    CUIParam* smoothingParam = nullptr;           // not owned
    cptr<CObject*> updateTimer;                   // a child
    CTarget<CVizExchange*> vizExchangeTarget;
    CString vizName;
    // References already reported missing, by attribute or path: each is
    // logged once.
    CMap<CString, bool> missingLogged;

    CSpectrum();
    ~CSpectrum() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // --- set-up and release ---
    long init() override;
    long initChilds() override;
    void performRelease() override;

    // --- UI parameters ---
    void registerParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int offset, int count) override;

    // --- visualisation records ---
    void onClear() override;
    void onData(CString const& name, CAudioVizData* data) override;

    // --- handlers ---
    virtual long attrColorIndex(CAttribute& value);
    virtual long attrGainShift(CAttribute& value);
    virtual long onAudioChannelListUpdate();
    virtual long onAudioChannelNamesUpdate();
    virtual long onAudioGroupNameUpdate();
    // args: "source" (path of the freeze button), "state" (true: running).
    virtual long onFreeze(CAttributeMap& args);
    virtual long onGroupChange();
    virtual long onMinMaxUpdate();
    virtual long onMinMaxFreqUpdate();
    virtual long onUpdateTimer();

    // --- live data ---
    // New slots are empty and off; records past the count go.
    void setChannelCount(int count);
    int getChannelCount() const;
    void setIsFrozen(bool frozen);
    // At least one slot on and a sum with a transform length.
    bool isSpectrumSumAvailable() const;

    // --- curve ---
    // The swatch's colour name for "color-index"; empty when there is none.
    CString const& getColorName();
    void updateSpectrum();
    void updateArea();
    void updateGraph();
    // Geometry and ranges for the builder; a missing range leaves its
    // fields as they were.
    void initSpecBuilder(CSpectrumBuilder& builder);
    CSpectrumBuilder* getBuilder() const { return builders.getItemCount() > 0 ? builders[0].get() : nullptr; }
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;

    // --- stored spectra ---
    // A spectrum file's "aspc" block into the element; a block that is no
    // stored spectrum is refused and the element left as it was.
    long readFromFile(CString const& path, CUIParam* param, int element);
    // Slot 0 into a file, replacing it only once everything was written.
    long storeToFile(CString const& path);
    long readFromUIParam(CUIParam* param, int element);
    // The builder's sum into the element; nothing without a sum.
    long storeToUIParam(CUIParam* param, int element);
    // Whether storeToUIParam has a sum to store.
    bool hasSumToStore() const;
    // Analyses an open WAVE file and stores the spectrum into the element.
    // mode: 1 (and 3) per-bin maximum, else the mean; fftSize a power of
    // two from 2 to MaxFFTSize whose buffers fit MaxAnalysisBytes; overlap
    // leaving a hop of at least one frame. A
    // cancel (the flag or the progress window) returns 0 and stores nothing.
    // progress may be null.
    long readFromWaveFile(CWaveFile& wave, CProgressBar* progress, int mode, int fftSize, double overlap,
                          CUIParam* param, int element, CRefCountVariable<bool> cancel);
    // Slot 0's record of a static view, else null.
    CAudioVizDataSpectrum* getStaticSpectrumData();

    // The analysis without a view: the accumulated spectrum in `out`
    // (isCancelled tells a cancel, out then untouched); errors name
    // `context`.
    static long analyseWaveFile(CWaveFile& wave, CProgressBar* progress, int mode, int fftSize, double overlap,
                                CRefCountVariable<bool> const& cancel, CAudioVizDataSpectrum& out, bool& isCancelled,
                                CString const& context);
    // A spectrum file's payload, refused unless it is one stored spectrum
    // record and nothing after it (so never more than the largest record);
    // errors name `context`.
    static long readSpectrumFile(CString const& path, CAudioRawData& out, CString const& context);
    // A stored spectrum's bytes as a record (levels linear) and its names.
    static long loadStoredSpectrum(CAudioRawData const& bytes, CAudioVizDataSpectrum& record, CString& group,
                                   CString& channels, CString const& context);
    // "Mono" "L", "Stereo" "L,R", else "Multi" "L,R,3,...".
    static void getChannelNamesFor(int channelCount, CString& group, CString& channels);
    // The hop of a transform length and overlap: (1 - overlap) N rounded
    // half away from zero; 0 for an overlap that is not a number.
    static long long getHop(int fftSize, double overlap);
    // The checks of the analysis settings; errors name `context`.
    static long checkAnalysisSettings(int fftSize, double overlap, CString const& context);
    // Bytes the buffers and the transform of one analysis take.
    static long long getAnalysisBytes(int fftSize, int channelCount);

    static long _attrColorIndex(CObject* object, CAttribute& value);
    static long _attrGainShift(CObject* object, CAttribute& value);
    static long _onAudioChannelListUpdate(CObject* object);
    static long _onAudioChannelNamesUpdate(CObject* object);
    static long _onAudioGroupNameUpdate(CObject* object);
    static long _onFreeze(CObject* object, CAttributeMap& args);
    static long _onGroupChange(CObject* object);
    static long _onMinMaxUpdate(CObject* object);
    static long _onMinMaxFreqUpdate(CObject* object);
    static long _onUpdateTimer(CObject* object);

private:
    // The reference's object; a missing one is logged once under `what`.
    template <class T>
    T* resolve(CTarget<T*>& target, char const* what);
    // freezeButton, kept beside a reference by name that tells whether the
    // button still exists.
    void setFreezeButton(CButton* button);
    CButton* getFreezeButton();
    CTarget<CButton*> freezeButtonTarget;
    CColor const* findSpectrumColor();
    void queueRedraw() { redrawAll(); }
    long storeRecordToParam(CAudioVizDataSpectrum const& record, CString const& group, CString const& channels,
                            bool isLinear, CUIParam* param, int element);
};

} // namespace ziq
