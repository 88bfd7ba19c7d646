#pragma once
// A multiband definition run as bands: every input port is split by
// crossover filter processes (a low-pass per band, optionally a high-pass
// feeding the next band and a process after each low-pass), and one process
// of the definition itself runs per band. Band k's processes bind element k
// of their parameters through their stack index. The band processes are the
// output. Reshaped only inside the pull, on the thread that pulls the graph.
#include <cstdint>

#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioProcessMB : public CAudioProcessBase {
public:
    using CProcessKeeper = CPtrKeeper<CAudioProcessBase*>;
    using CPortProcesses = CInitArray<CProcessKeeper, 32>; // by input port number

    struct CBand {
        int32_t index = 0;
        CArray<bool, 32> ports; // by input port number: wired
        CPortProcesses preProcesses;
        CPortProcesses lpProcesses;
        CPortProcesses hpProcesses;
        CProcessKeeper process; // the band process
    };

    CString lpName;                                               // own name + ".lp"
    CString hpName;                                               // own name + ".hp"
    CString preName;                                              // own name + ".pre"
    CString bandName;                                             // own name + ".mod"
    CAudioParamStorageP freqParam;                                // own group, all elements
    CAudioParamStorageP countParam;                               // own group and stack index
    CBuffer<CAudioProcessBase*, 48, CZiqMemAllocator> processSeq; // run order, null-terminated
    CArray<bool, 32> usedPorts;                                   // by input port number: the process has that port
    CStructArray<CBand, 32> bands;                                // band 0 is the lowest
    const CAudioProcessDefBase* preDef = nullptr;
    const CAudioProcessDefBase* lpDef = nullptr;
    const CAudioProcessDefBase* hpDef = nullptr;

    CAudioProcessMB();
    ~CAudioProcessMB() override;

    long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void disconnect() override;

    void updateBandCount(int count);
    void updateBandInputPorts(CBand& band, bool isLast, const CArray<bool, 32>& used);
    void addBandInputPort(CBand& band, int port, bool isLast);
    void removeBandInputPort(CBand& band, int port);
    void addBand(bool isLast);
    void removeBand(int index);
    void updateProcessSeq();
    // Makes one process of def for a band. An error is logged and
    // discarded, and a process whose init failed deleted: false, and out
    // empty, when no initialised process came out.
    bool createProcess(const CAudioProcessDefBase* def, const CString* name, CProcessKeeper& out, int index);

    // The bands the parameters ask for now.
    int getBandCount() const;
    // One band plus one per crossover frequency accepted in list order: a
    // frequency is taken while the bands stay below limit, it lies below half
    // the sample rate and it is not below the one before (the first is
    // compared with 0). `stride` numbers separate two frequencies.
    static int countBands(int limit, const double* freqs, int count, int stride, double sampleRate);

private:
    // Makes def's process into slot p of an array, extending it with nulls.
    CAudioProcessBase* makeInto(CPortProcesses& list, int p, const CAudioProcessDefBase* def, const CString& name,
                                int index);
    // Disconnects and deletes slot p of an array.
    void deleteFrom(CPortProcesses& list, int p);
    static CAudioProcessBase* at(const CPortProcesses& list, int p);
    void feed(CAudioProcessBase* from, CAudioProcessBase* to, int port);
    void unfeed(CAudioProcessBase* from, CAudioProcessBase* to, int port);
    void route(int port, CAudioProcessBase* to, int toPort);
    void unroute(int port, CAudioProcessBase* to, int toPort);
};

} // namespace ziq
