#pragma once
// The state layer of every view: named states that govern some of the
// view's attributes ("ui:view-state" children), commands attached to event
// names ("ui:view-command" children), eased transitions of opacity and size
// and cross-fades between looks, driven by the window's render ticks.
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "UI/Views/CViewBasePlacement.h"

namespace ziq {

class CViewBaseState : public CViewBasePlacement {
public:
    // A look: the active state names it was made for, and what it draws with.
    struct CMorphState {
        CString stateNames;
        CString colorState;
        CString imageSetRange;
        // Looks are told apart by their state names only.
        bool isSameLook(CMorphState const& other) const { return stateNames == other.stateNames; }
    };

    struct CMorphTransition {
        CMorphState fromState;
        double factor = 0.0; // weight of toState in the drawing
        CMorphState toState;
        CMorphState nextState;
        double nextDuration = 0.0;
        double startTime = 0.0;
        double endTime = 0.0;
    };

    struct CSimpleTransition {
        CString attrName;
        double value = 0.0;
        bool isDone = true;
        bool isFromPercent = false;
        bool isToPercent = false;
        double fromValue = 0.0;
        double toValue = 0.0;
        double startTime = 0.0;
        double endTime = 0.0;
    };

    struct CSimpleTransitions {
        CSimpleTransition opacityTransition;
        CSimpleTransition widthTransition;
        CSimpleTransition heightTransition;
    };

    // A cross-fade whose weight passes this is taken as done.
    static constexpr double MorphSettled = 0.95;
    // Commands running commands, of one view or through any number of
    // views, deeper than this end with an error instead of exhausting the
    // stack: one count for the whole chain.
    static constexpr int MaxCommandDepth = 32;
    // Bridged events commands may raise in one main-loop pass, and the links
    // of a chain of bridged events each raised by the delivery of the one
    // before: a command that raises its own event on two targets would
    // otherwise double the main loop's work at every pass, for ever.
    static constexpr int MaxBridgedPerPass = 256;
    static constexpr int MaxBridgedChain = 64;

    CMap<CString, CArray<CObject*, 32>> viewCommands;
    CMap<CString, bool> activeStates;
    CMorphState morphState;
    CAttributeMap baseAttributes;
    bool isMorphTransitionRunning = false;
    bool isSimpleTransitionRunning = false;
    CMorphTransition morphTransition;
    CSimpleTransitions simpleTransitions;
    CMap<CString, const CObject*> viewStates;

    CViewBaseState();
    ~CViewBaseState() override;

    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;

    // The clock of the transitions, in seconds; none in this layer.
    virtual double getTime();
    virtual long onSetState(CAttributeMap& params);
    virtual long onTimer();
    virtual long onUnsetState(CAttributeMap& params);

    static long _onSetState(CObject* object, CAttributeMap& params);
    static long _onTimer(CObject* object);
    static long _onUnsetState(CObject* object, CAttributeMap& params);

    // --- registries ---
    void addViewCommand(CString const& eventName, CObject* command);
    void removeViewCommand(CString const& eventName, CObject* command);
    long addViewState(CString const& stateName, CObject* state);
    // Unregisters the name only while `state` is the object registered for
    // it, so a replaced state going away keeps its replacement.
    void removeViewState(CString const& stateName, CObject const* state);
    long getViewStateAttrs(CObject const* stateObject, CAttributeMap& attrs);
    // A transition's time in seconds from its text; one that is not finite
    // is logged and taken as 0.
    double readDuration(CString const& text, char const* attrName) const;

    // --- switching ---
    using CObject::setState;
    long setState(CString const& names, bool isImmediate);
    long unsetState(CString const& names, bool isImmediate);
    long toggleState(CString const& name, bool isImmediate);
    long parseState(bool isImmediate);

    // --- commands ---
    long runCommand(CString const& eventName, CAttributeMap const* params);

    // --- transitions ---
    long startSimpleTransition(CSimpleTransition& record, CString const& attrName, CString const& target,
                               double duration);
    long advanceSimpleTransitions();
    long advanceSimpleTransition(CSimpleTransition& record, bool& isRunning);
    long startMorphTransition(CMorphState const& look, double duration);
    void advanceMorphTransition();

    // The eased weight (1 - cos(pi x)) / 2 at time t of the step from start
    // to end; 1 for a span of 0 or less.
    static double easeAt(double t, double start, double end);

    // The full name of the window renderer, as the root view holds it.
    CString getWindowName();
    // Marks the whole view for drawing again (tests count the requests).
    virtual void requestRedrawAll();

private:
    // One running command walk; the registries tell it what went away.
    struct CCommandRun {
        // The commands this walk has run; a released one leaves it, so a
        // new command made at its address is still run.
        CArray<CObject*, 32> reached;
        CObject* command = nullptr;
        bool commandGone = false;
        bool viewGone = false;
        CCommandRun* outer = nullptr;
    };

    long runOneCommand(CCommandRun& run, CAttributeMap const* params);
    long runEventAction(CCommandRun& run, CAttributeMap const* params);
    void listenRender();
    void unlistenRender();
    // Writes a non-animated target text now and ends the record.
    long writeTargetText(CSimpleTransition& record, CString const& target);

    // Raises the command's bridged event at the target unless a bound cuts
    // it (logged).
    void raiseBridged(CObject* target, CString const& eventName, CAttributeMap& map);

    CCommandRun* commandRuns = nullptr;
};

} // namespace ziq
