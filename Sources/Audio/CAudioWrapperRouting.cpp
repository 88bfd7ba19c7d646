/*
 * Rewrites the host-facing routing parameters (channel names, group names, input, output and
 * grouping maps, and optionally the mid-side and sidechain maps) to an automatic layout built from
 * the host's main and sidechain channel names. It also imports those names as channel labels. The
 * rewrite runs only while every routing parameter still holds exactly the layout this code would
 * write itself, so a layout the user edited is left alone. All routing parameters stay locked
 * through CRoutingLocks for the whole check and write.
 */
#include "Audio/CAudioWrapper.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Params/CAudioParamUndoData.h"

namespace ziq {

namespace {

// Caps the channels handled. The local name, real and id arrays are all this size, so every count
// used as an index is clamped to it first.
constexpr int MaxNames = 16;
// Slot 0 holds a channel-format name and the other slots hold their 1-based number as text.
constexpr int GroupNameCount = 8;

// Half away from zero.
int roundValue(double value)
{
    // For example, 2.5 gives 3 and -2.5 gives -3. Stored values are doubles but are compared as
    // whole channel numbers.
    return int(value < 0 ? value - 0.5 : value + 0.5);
}

// Element c of group 0, or `missing` past the stored elements.
int readRounded(CAudioParam* param, int c, int missing)
{
    // Callers pass a missing value that fails their check, such as -1 where 0 or a channel index
    // is expected.
    if (c >= param->storage.getElementCount(0))
        return missing;
    return roundValue(param->storage.getElementValue(0, c, double(missing)));
}

bool holdsType(CAudioParam* param, int type)
{
    return param && param->isDefined() && param->info.dataType == type;
}

// The locks of the routing parameters, taken in a fixed order, released
// in reverse.
class CRoutingLocks {
public:
    ~CRoutingLocks()
    {
        while (count > 0)
            held[--count]->unlock();
    }
    // Locks the parameter; false when it cannot take part.
    bool take(CAudioParam* param, int type)
    {
        if (!param)
            return false;
        param->sync.lock();
        // The lock is recorded before the type check, so a rejected parameter is still unlocked by
        // the destructor.
        held[count++] = &param->sync;
        return holdsType(param, type);
    }

private:
    // Eight is the most the routing update takes: five always, one for mid-side and two for
    // sidechain.
    CSyncObject* held[8] = {};
    int count = 0;
};

void writeReals(CAudioParam* param, int const* values, int count, void* origin, CAudioParamUndoData* undoData,
                CAudioEventList* eventList)
{
    // Only the first count entries are written; the rest stay zero.
    double reals[MaxNames] = {};
    for (int i = 0; i < count; ++i)
        reals[i] = values[i];
    CAudioParamSync context(param->sync, nullptr);
    param->setElements(
        CAudioParam::makeChange(0, 0, count, true, origin, param->getLayout(), reals, &param->storage.data), &context,
        CAudioParamDist{undoData, eventList, false});
}

void writeStrings(CAudioParam* param, CString const* texts, int count, void* origin, CAudioParamUndoData* undoData,
                  CAudioEventList* eventList)
{
    // Each string is added to a local data set, and the element receives the id that addString
    // returns.
    CAudioParamData items;
    double ids[MaxNames] = {};
    for (int i = 0; i < count; ++i)
        ids[i] = items.addString(texts[i]);
    CAudioParamSync context(param->sync, nullptr);
    param->setElements(CAudioParam::makeChange(0, 0, count, true, origin, param->getLayout(), ids, &items), &context,
                       CAudioParamDist{undoData, eventList, false});
}

} // namespace

void CAudioWrapper::acquireRoutingInfo(CAudioParamUndoData* undoData, CAudioEventList* eventList)
{
    CSyncKeeper hold(syncObject);
    updateRouting(false, undoData, eventList);
}

void CAudioWrapper::updateRouting(bool force, CAudioParamUndoData* undoData, CAudioEventList* eventList)
{
    // A non-forced call acts only when a request is already pending; a forced call sets the
    // request as well.
    if (force)
        isRoutingRequested = true;
    else if (!isRoutingRequested)
        return;
    if (!useRouting)
        return;
    writeAutomaticRouting(undoData, eventList);
}

void CAudioWrapper::writeAutomaticRouting(CAudioParamUndoData* undoData, CAudioEventList* eventList)
{
    // I, M and S are the internal channel count and the host's main and sidechain name counts. S
    // is cut so that M + S never exceeds MaxNames.
    int const I = intChannelCount < MaxNames ? intChannelCount : MaxNames;
    int const M = inChannelNames.getItemCount() < MaxNames ? inChannelNames.getItemCount() : MaxNames;
    int const S =
        sidechainChannelNames.getItemCount() < MaxNames - M ? sidechainChannelNames.getItemCount() : MaxNames - M;
    CRoutingLocks locks;
    if (!locks.take(inChannelNamesParam, CAudioParamInfo::DataString) ||
        !locks.take(groupNamesParam, CAudioParamInfo::DataString) ||
        !locks.take(inRoutingParam, CAudioParamInfo::DataReal) ||
        !locks.take(groupingParam, CAudioParamInfo::DataReal) ||
        !locks.take(outRoutingParam, CAudioParamInfo::DataReal))
        return;
    // Any failed take returns at once, and locks already taken are released when locks goes out of
    // scope.
    if (useMidSide && !locks.take(msPairsParam, CAudioParamInfo::DataReal))
        return;
    if (useSidechain && (!locks.take(sidechainParam, CAudioParamInfo::DataReal) ||
                         !locks.take(sidechainMuteParam, CAudioParamInfo::DataReal)))
        return;

    // Only a layout the user has left automatic is rewritten.
    if (useMidSide)
        for (int c = 0; c < I; ++c)
            if (readRounded(msPairsParam, c, -1) != 0)
                return;
    CString const first = groupNamesParam->getStringElement(0, 0);
    if (first != CString("1") && first != CString("MONO") && first != CString("STEREO") && first != CString("ALL CH"))
        return;
    for (int g = 1; g < GroupNameCount; ++g)
        if (groupNamesParam->getStringElement(0, g) != CString::itos(g + 1))
            return;
    // Muted sidechain channels must form one run from scFirst to scLast and need host channel
    // names. With no muted channel, the sidechain map must be the identity.
    int scFirst = -1, scLast = -1, scCount = 0;
    if (useSidechain) {
        for (int c = 0; c < I; ++c)
            if (readRounded(sidechainMuteParam, c, 0) != 0) {
                if (scFirst < 0)
                    scFirst = c;
                scLast = c;
                ++scCount;
            }
        if (scCount > 0 && (scCount != scLast - scFirst + 1 || !hasHostChannelNames))
            return;
        if (scCount == 0)
            for (int c = 0; c < I; ++c)
                if (readRounded(sidechainParam, c, -1) != c)
                    return;
    }
    // k is the first channel with input 0. Channels before k must read 1, 2, 3 and so on, and
    // every channel from k on must read 0; for inputs 1,2,0,0, k is 2.
    int k = I;
    for (int c = 0; c < I; ++c) {
        int const in = readRounded(inRoutingParam, c, 0);
        if (k == I && in == 0)
            k = c;
        if ((k == I && in != c + 1) || (k < I && in != 0))
            return;
    }
    for (int c = 0; c < I; ++c) {
        int const in = readRounded(inRoutingParam, c, 0);
        int const out = readRounded(outRoutingParam, c, 0);
        bool const isSidechain = scCount > 0 && c >= scFirst && c <= scLast;
        // Output mirrors input, except that a channel in the sidechain run may have output 0.
        if (out != in && !(isSidechain && out == 0))
            return;
        // Fed channels are ungrouped (0), and an unfed channel c is in group c/2, so channels 4
        // and 5 share group 2.
        if (readRounded(groupingParam, c, -1) != (c < k ? 0 : c / 2))
            return;
    }
    if (scCount > 0) {
        // The sidechain run must end at the last fed channel.
        if (k - scCount != scFirst)
            return;
        for (int c = 0; c < I; ++c) {
            int const source = readRounded(sidechainParam, c, -1);
            if (c >= scFirst && c <= scLast && source != c)
                return;
            if (c < scFirst) {
                // Mirrors the map written below. With one sidechain channel, every main channel
                // reads it; otherwise the first scCount channels read scFirst + c and the rest
                // read themselves.
                int const expected = scCount == 1 ? scFirst : (c < scCount ? scFirst + c : c);
                if (source != expected)
                    return;
            }
        }
    }
    // With no host main channel names there is nothing to build a layout from, so the parameters
    // are left as they are.
    if (M <= 0)
        return;

    // The automatic layout for the host's channels as they are now.
    CString names[MaxNames];
    for (int i = 0; i < M; ++i)
        names[i] = inChannelNames[i];
    for (int j = 0; j < S; ++j)
        names[M + j] = sidechainChannelNames[j];
    writeStrings(inChannelNamesParam, names, M + S, this, undoData, eventList);
    CString groups[GroupNameCount];
    groups[0] = CString(M == 1 ? "MONO" : (M == 2 ? "STEREO" : "ALL CH"));
    for (int g = 1; g < GroupNameCount; ++g)
        groups[g] = CString::itos(g + 1);
    writeStrings(groupNamesParam, groups, GroupNameCount, this, undoData, eventList);

    // Fed channels get input c + 1. For I=4, M=2, S=1, fed is 3 and the input map becomes 1,2,3,0.
    int const fed = M + S < I ? M + S : I;
    int values[MaxNames] = {};
    for (int c = 0; c < I; ++c)
        values[c] = c < fed ? c + 1 : 0;
    writeReals(inRoutingParam, values, I, this, undoData, eventList);

    int newFirst = -1, newLast = -1, newCount = 0;
    if (useSidechain) {
        // Trace for I=4, M=2, S=2: sidechain run 2..3, sidechain map 2,3,2,3, mute 0,0,1,1, output
        // 1,2,0,0, grouping 0,0,0,0.
        if (hasHostChannelNames && S > 0 && I > M) {
            newFirst = M;
            newLast = M + S - 1 < I - 1 ? M + S - 1 : I - 1;
            newCount = newLast - newFirst + 1;
            for (int c = 0; c < I; ++c) {
                if (c >= newFirst && c <= newLast)
                    values[c] = c;
                else if (c < M)
                    values[c] = newCount == 1 ? M : (c < newCount ? M + c : c);
                else
                    values[c] = 0;
            }
            writeReals(sidechainParam, values, I, this, undoData, eventList);
            for (int c = 0; c < I; ++c)
                values[c] = c >= newFirst && c <= newLast ? 1 : 0;
            writeReals(sidechainMuteParam, values, I, this, undoData, eventList);
        } else {
            // Without a usable sidechain, the map is the identity and nothing is muted, which the
            // check above accepts with scCount 0.
            for (int c = 0; c < I; ++c)
                values[c] = c;
            writeReals(sidechainParam, values, I, this, undoData, eventList);
            for (int c = 0; c < I; ++c)
                values[c] = 0;
            writeReals(sidechainMuteParam, values, I, this, undoData, eventList);
        }
    }
    for (int c = 0; c < I; ++c)
        values[c] = c < M + S && !(newCount > 0 && c >= newFirst && c <= newLast) ? c + 1 : 0;
    writeReals(outRoutingParam, values, I, this, undoData, eventList);
    for (int c = 0; c < I; ++c)
        values[c] = c < fed ? 0 : c / 2;
    writeReals(groupingParam, values, I, this, undoData, eventList);
}

void CAudioWrapper::importChannelLabels()
{
    CAudioParamCollector* collector = processEnv.paramCollector;
    if (!collector)
        return;
    CAudioParam* param = collector->getParam(CString("plugin.modMain.io-params.in-channel-names"));
    CAudioParamSync context(param->sync, nullptr);
    if (!holdsType(param, CAudioParamInfo::DataString))
        return;
    CString names[MaxNames];
    int count = 0;
    {
        CSyncKeeper hold(syncObject);
        int const M = inChannelNames.getItemCount() < MaxNames ? inChannelNames.getItemCount() : MaxNames;
        int const S =
            sidechainChannelNames.getItemCount() < MaxNames - M ? sidechainChannelNames.getItemCount() : MaxNames - M;
        // Nothing is imported when the host gives no names.
        if (M + S == 0)
            return;
        // When the stored labels already match the host names, no change and no undo step are
        // made.
        bool same = true;
        for (int i = 0; i < M; ++i)
            same = same && param->getStringElement(0, i) == inChannelNames[i];
        for (int j = 0; j < S; ++j)
            same = same && param->getStringElement(0, M + j) == sidechainChannelNames[j];
        if (same)
            return;
        // Names are copied while syncObject is held, so the write below runs after the wrapper
        // lock is released.
        for (int i = 0; i < M; ++i)
            names[count++] = inChannelNames[i];
        for (int j = 0; j < S; ++j)
            names[count++] = sidechainChannelNames[j];
    }
    // setElements fills the step. It is handed to undoHistory when there is one, and is otherwise
    // deleted here.
    auto* step = new CAudioParamUndoData(CString("Channel label import"), false, -1);
    CAudioParamData items;
    double ids[MaxNames] = {};
    for (int i = 0; i < count; ++i)
        ids[i] = items.addString(names[i]);
    param->setElements(CAudioParam::makeChange(0, 0, count, true, this, param->getLayout(), ids, &items), &context,
                       CAudioParamDist{step, nullptr, false});
    if (undoHistory)
        undoHistory->addUndoData(step, nullptr);
    else
        delete step;
}

} // namespace ziq
