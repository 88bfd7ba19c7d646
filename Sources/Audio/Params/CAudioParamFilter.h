#pragma once
// Parameter filters: whenever one of its source parameters is written, a
// filter derives the values of its destination parameters from the sources
// and writes them through their own write path, inside the source's write
// and under the locks of every parameter involved. A definition object of
// the shared tree names the sources and destinations; each concrete
// definition class makes its own filter class, which supplies the rule.
#include "Audio/Params/CAudioParamSync.h"
#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioParam;
class CAudioParamChangeData;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamStorage;

class CAudioParamFilterDef : public CObject {
public:
    // Names as "src" and "dst" list them, comma-separated, empty pieces left
    // out; relative to the process that makes the filter.
    CStructArray<CString, 32> sourceNames;
    CStructArray<CString, 32> destinationNames;

    ~CAudioParamFilterDef() override = default;

    long init() override;

    // A new filter of this definition's kind, not yet initialised; the caller
    // owns it.
    virtual CAudioParamFilter* createParamFilter() const = 0;
};

class CAudioParamFilter : public CCheckedObject {
public:
    // Sources and destinations a filter may have: a change works on two
    // fixed arrays of this many acquirers.
    static constexpr int MaxParams = 9;

    // One parameter during one change: its lock (unless its own write
    // started the change), its storage, and a change context for writes to
    // it inside the change.
    class CAudioParamAcquirer {
    public:
        CAudioParam* param = nullptr;
        CAudioParamSync context;
        CAudioParamStorage* storage = nullptr;

        CAudioParamAcquirer() = default;
        // Unlocks first, then closes the context.
        ~CAudioParamAcquirer() { release(); }
        CAudioParamAcquirer(CAudioParamAcquirer const&) = delete;
        CAudioParamAcquirer& operator=(CAudioParamAcquirer const&) = delete;

        // Takes the parameter: locks it unless `isLocked`; the context is
        // nested in `change` when given, so what it collects for the host
        // waits for the outermost write of the change.
        void acquire(CAudioParam* p, bool isLocked, CAudioParamSync* change);
        void release();

    private:
        CSyncObject* lock = nullptr;
    };

    CAudioParamFilter() = default;
    // Detaches the filter from its sources when it is attached.
    ~CAudioParamFilter() override;
    CAudioParamFilter(CAudioParamFilter const&) = delete;
    CAudioParamFilter& operator=(CAudioParamFilter const&) = delete;

    // Checks the counts and resolves the names, which the owning process has
    // already expanded to full names, through the collector's remapping.
    virtual long init(CAudioParamFilterDef const* definition, CAudioParamCollector* collector,
                      CStructArray<CString, 32> const& sourceNames, CStructArray<CString, 32> const& destinationNames);
    // The least number of sources and destinations the rule needs.
    virtual int getReqSrcParamCount() const = 0;
    virtual int getReqDstParamCount() const = 0;
    // The rule: computes and writes the destinations. Both arrays hold one
    // acquirer per parameter, in list order.
    virtual void onChange(CAudioParamAcquirer* sources, CAudioParamAcquirer* destinations,
                          CAudioParamChangeData const& change, CAudioParamDist const& options);
    // New values of the first destinations for one element of one group;
    // returns how many it wrote. The base writes none.
    virtual int getDstValues(CAudioParamAcquirer* sources, int group, int element, double* values);

    // Attaches the filter to every source; sources that hold values replay
    // them, so the destinations are derived before it returns.
    void attach();

    // Runs inside every write of a source (the source's lock is held).
    // `context` is the context of that write: host automation values of the
    // derived writes join its outermost context.
    void filterChange(CAudioParam* changed, CAudioParamChangeData const& change, CAudioParamDist const& options,
                      CAudioParamSync* context = nullptr);

    bool isAttached() const { return attached; }
    CAudioParamFilterDef const* getDefinition() const { return definition; }
    CAudioParamCollector* getCollector() const { return collector; }
    CArray<CAudioParam*, 32> const& getSources() const { return sources; }
    CArray<CAudioParam*, 32> const& getDestinations() const { return destinations; }

protected:
    bool attached = false;
    CAudioParamFilterDef const* definition = nullptr;
    CAudioParamCollector* collector = nullptr;
    CArray<CAudioParam*, 32> sources;
    CArray<CAudioParam*, 32> destinations;

private:
    // A derived write that reaches this filter again (a destination that is
    // also a source) does not run the rule round again.
    bool isRunning = false;
};

} // namespace ziq
