#pragma once
// A progress window for a long operation on the main thread: a bar for the
// current task and one for the whole, a caption, cancel and pause. Each
// report of the current progress handles pending events, and waits while
// the window is paused. The operation learns of a cancel from isCancelled
// and of the window's release from the shared released flag; a report
// whose window went during its event passes returns without touching it.
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Memory/CRefCountVariable.h"
#include "Core/Objects/CTarget.h"
#include "UI/Controls/Dialogs/CWinDrag.h"

namespace ziq {

class CProgressBar : public CWinDrag {
public:
    // Instances come from this run-time template; no class tag is fixed.
    static constexpr char const* TemplateTag = "ui:progress-bar";
    // Events the window's template may wire to its controls.
    static constexpr char const* CancelEvent = "progress-cancel";
    static constexpr char const* PauseEvent = "progress-pause";
    // Events handled per pass of the nested loop.
    static constexpr int EventsPerPass = 10;

    CPtrKeeper<CRefCountVariable<bool>*> releasedFlag;
    CTarget<CView*> currentBarFill;
    bool isCancelled = false;
    bool isPaused = false;
    CTarget<CView*> overallBarFill;

    CProgressBar();
    ~CProgressBar() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Opens a window from the template as the child "progress-bar" of the
    // opener; out is set only when it exists.
    static long createProgressBar(CView* opener, CProgressBar*& out, CString const& title, bool showPause,
                                  bool showOverall);

    long initChilds() override;
    void releaseBridges() override;

    long setCaption(CString const& text);
    long setCurrentProgress(double progress);
    long setOverallProgress(double progress);
    long close();
    // A handle on the released flag for the operation: true once the
    // window is going away.
    CRefCountVariable<bool> getReleasedFlag() const { return *releasedFlag; }

    virtual long onCancel();
    virtual long onPause();
    static long _onCancel(CObject* object);
    static long _onPause(CObject* object);

    // 100 x progress with four decimals and "%", rounded at the sixth
    // decimal of the fraction, halves away from zero.
    static CString progressText(double progress);
};

} // namespace ziq
