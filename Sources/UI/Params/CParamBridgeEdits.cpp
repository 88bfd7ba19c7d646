// The writing half of the parameter bridge: edits, resets, group copies and
// the undo records they are sent under.

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParam.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

namespace {

using CValues = CBuffer<double, 48, CZiqMemAllocator>;

// Into [lo, hi] whichever way round the limits are given; NaN takes the
// lower limit, so nothing non-finite leaves the editor.
double clampTo(double v, double lo, double hi)
{
    // Limits given high-first are swapped, so clampTo(5, 10, 0) works on [0, 10] and returns 5.
    if (lo > hi) {
        double const t = lo;
        lo = hi;
        hi = t;
    }
    // The test is written negated because a NaN fails every comparison, so it ends up here.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

} // namespace

// Fills out with the element's size stored numbers, or zeros where elementSource gives null. The
// single-element setters start from this copy so that the subs they do not write keep their
// values.
void CParamBridge::copyElementSource(int group, int element, CValues& out) const
{
    int const size = getElementSize();
    out.reset(size);
    double const* source = elementSource(group, element);
    for (int k = 0; k < size; ++k)
        out[k] = source ? source[k] : 0.0;
}

// Clamps each sub-value to its own limits and sends one change record to the client. A write that
// starts past the group's current end is widened back to that end, and the gap is filled with
// defaults.
void CParamBridge::setElements(int group, int first, int count, double const* values, bool isReplacing, bool localEcho)
{
    int const size = getElementSize();
    CAudioInterfaceClient* client = interfaceClient.get();
    // A null values pointer is accepted only when count is 0.
    if (!isValid() || !client || size <= 0 || group < 0 || first < 0 || count < 0 || (count > 0 && !values))
        return;
    // Marks that something was written since the current undo record was opened; startParamChange
    // and setUndoDataId clear the mark again.
    isChanged = true;

    int const current = paramStorage.getElementCount(group);
    int recordFirst = first;
    int fill = 0;
    // Example with a current count of 3, first = 5, count = 1 and size = 2: recordFirst is 3, fill
    // is 2 and recordCount is 3. The record holds 6 numbers, and elements 3 and 4 take defaults.
    if (first > current) {
        recordFirst = current;
        fill = first - current;
    }
    int const recordCount = count + fill;
    CValues numbers;
    numbers.reset(recordCount * size);
    for (int e = 0; e < fill; ++e) {
        int const defaults = getDefElementCount();
        // When the default list is shorter than the gap, element 0 of the defaults is used
        // instead.
        int const index = current + e < defaults ? current + e : 0;
        for (int k = 0; k < size; ++k)
            numbers[e * size + k] = defaults ? paramStorage.defElements[index * size + k] : 0.0;
    }
    for (int i = 0; i < count * size; ++i) {
        // The position within the element, so that each sub-value is clamped to the limits of its
        // own sub.
        int const k = i % size;
        numbers[fill * size + i] = clampTo(values[i], getMinValue(k), getMaxValue(k));
    }

    CAudioParamChangeData const change = CAudioParam::makeChange(
        group, recordFirst, recordCount, isReplacing, this, paramStorage.info, numbers.getData(), &paramStorage.data);
    // The record is sent under the open undo record, which is -1 when no change was started.
    client->changeParam(listenerId, change, undoDataId);
    // With localEcho the bridge also handles the change itself at once, besides sending it to the
    // client.
    if (localEcho)
        onParamChange(change);
}

void CParamBridge::setRealValue(int group, int element, CSubDouble const& value)
{
    // addressGroup decides which stored group is meant; a negative result drops the call.
    int const g = addressGroup(group);
    if (g < 0 || element < 0 || !isValid())
        return;
    CValues numbers;
    copyElementSource(g, element, numbers);
    // Only the first CSubDouble::Count subs come from value; any further subs keep their stored
    // numbers.
    for (int k = 0; k < numbers.getSize() && k < CSubDouble::Count; ++k)
        numbers[k] = value[k];
    setElements(g, element, 1, numbers.getData(), false, true);
}

void CParamBridge::setAutomationValue(int group, int element, CSubDouble const& value)
{
    setAutomationValues(group, element, 1, &value, false);
}

// The values are automation values, clamped to [0, 1]. Each sub below CSubDouble::Count goes
// through its converter to a real value, and the subs past that keep their stored numbers.
void CParamBridge::setAutomationValues(int group, int first, int count, CSubDouble const* values, bool isReplacing)
{
    int const g = addressGroup(group);
    int const size = getElementSize();
    if (g < 0 || first < 0 || count < 0 || (count > 0 && !values) || !isValid() || size <= 0)
        return;
    CValues numbers;
    numbers.reset(count * size);
    CValues element;
    for (int e = 0; e < count; ++e) {
        copyElementSource(g, first + e, element);
        for (int k = 0; k < size; ++k) {
            double real = element[k];
            if (k < CSubDouble::Count) {
                CAudioParamConverter const* converter = converterOf(k);
                // A sub without a converter drops the whole call, so nothing is sent, not even for
                // elements already converted.
                if (!converter)
                    return;
                real = converter->convertAutomationToReal(paramInfo, k, clampTo(values[e][k], 0.0, 1.0));
            }
            numbers[e * size + k] = real;
        }
    }
    setElements(g, first, count, numbers.getData(), isReplacing, true);
}

void CParamBridge::setStringValue(int group, int element, int sub, CString const& text)
{
    int const g = addressGroup(group);
    if (g < 0 || element < 0 || !isValid() || sub < 0 || sub >= getElementSize())
        return;
    double v = 0.0;
    // For real data the text is parsed by the sub's converter, and a failed or impossible parse
    // sends nothing. For string data the text is added to the data store, and the number that
    // addString returns is written. Any other data type is ignored.
    if (paramStorage.info.dataType == CAudioParamStorageInfo::DataReal) {
        CAudioParamConverter const* converter = converterOf(sub);
        bool ok = false;
        if (converter)
            v = converter->convertStringToReal(paramInfo, sub, text, &ok);
        if (!ok)
            return;
    } else if (paramStorage.info.dataType == CAudioParamStorageInfo::DataString) {
        v = paramStorage.data.addString(text);
    } else {
        return;
    }
    CValues numbers;
    copyElementSource(g, element, numbers);
    // Only the addressed sub changes; the rest of the element is written back as stored.
    numbers[sub] = v;
    setElements(g, element, 1, numbers.getData(), false, true);
}

void CParamBridge::setRawDataValue(int group, int element, int sub, CAudioRawData const& bytes)
{
    int const g = addressGroup(group);
    if (g < 0 || element < 0 || !isValid() || sub < 0 || sub >= getElementSize() ||
        paramStorage.info.dataType != CAudioParamStorageInfo::DataRaw)
        return;
    CValues numbers;
    copyElementSource(g, element, numbers);
    // As with strings, the stored number is whatever addRawData returns for the bytes.
    numbers[sub] = paramStorage.data.addRawData(bytes);
    setElements(g, element, 1, numbers.getData(), false, true);
}

// Gives one group's name, or the names of the listed groups joined by ", ". An empty list counts
// as no list, so groups {1, 3} give "name of 1, name of 3".
CString CParamBridge::groupNames(int group, CArray<int, 32> const* groups)
{
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!client)
        return CString();
    if (!groups || groups->getItemCount() == 0)
        return client->getGroupName(group);
    CString names;
    for (int i = 0; i < groups->getItemCount(); ++i) {
        if (i > 0)
            names += ", ";
        names += client->getGroupName((*groups)[i]);
    }
    return names;
}

void CParamBridge::startParamChange(int group, bool combinable, int kind, CArray<int, 32>* groups)
{
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!isValid() || !client)
        return;
    // A record still open is removed unsubmitted before the new one is made.
    if (undoDataId != -1)
        client->removeUndoData(undoDataId);
    // The record is named "<visualName> change", with the group names in brackets unless the
    // parameter has a single group.
    CString name = paramInfo.visualName + " change";
    if (!paramInfo.isSingleGroup)
        name += CString(" (") + groupNames(group, groups) + ")";
    undoDataId = client->createUndoData(name, combinable, kind);
    isChanged = false;
}

void CParamBridge::finishParamChange()
{
    if (undoDataId == -1)
        return;
    // Without a client the record is not submitted, but the id is still cleared.
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->submitUndoData(undoDataId, CString());
    undoDataId = -1;
}

void CParamBridge::setUndoDataId(int id)
{
    // -1 only forgets the record; it is neither removed nor submitted.
    if (id == -1) {
        undoDataId = -1;
        return;
    }
    // The same record again (two handles of one gesture on one bridge) is
    // kept as it is: removing it would lose the gesture's undo step.
    if (!isValid() || id == undoDataId)
        return;
    // Adopting a different record removes the one held before.
    if (undoDataId != -1) {
        if (CAudioInterfaceClient* client = interfaceClient.get())
            client->removeUndoData(undoDataId);
    }
    undoDataId = id;
    isChanged = false;
}

void CParamBridge::resetParam(int group, int element, int undoId, bool doCreateUndo, bool useFirstElement)
{
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!client)
        return;
    // -1 is passed on unchanged, and a single-group parameter always addresses group 0.
    int const g = group == -1 ? -1 : paramInfo.isSingleGroup ? 0 : group;
    // With an explicit undo id, or when no undo is wanted, the reset goes straight to the client.
    if (undoId != -1 || !doCreateUndo) {
        client->resetParam(listenerId, g, element, undoId, useFirstElement);
        return;
    }
    int record = undoDataId;
    // An open gesture record is joined and marked as changed. Otherwise a fresh record named
    // "<visualName> reset" is made, and it cannot be combined.
    if (record >= 0) {
        isChanged = true;
    } else {
        CString name = paramInfo.visualName + " reset";
        if (g != -1 && !paramInfo.isSingleGroup)
            name += CString(" (") + client->getGroupName(g) + ")";
        record = client->createUndoData(name, false, -1);
    }
    client->resetParam(listenerId, g, element, record, useFirstElement);
    client->submitUndoData(record, CString());
}

long CParamBridge::onReset(CAttributeMap& attributes)
{
    if (!isValid())
        return 0;
    auto intOf = [&](char const* name, int def) {
        auto* node = attributes.findNode(CString(name));
        return node ? node->value.getInt(def) : def;
    };
    auto boolOf = [&](char const* name) {
        auto* node = attributes.findNode(CString(name));
        return node ? node->value.getBool(false) : false;
    };
    auto* undo = attributes.findNode(CString(CParamEventKeys::UndoId));
    // The undo id is read as a string and parsed, defaulting to -1. Group and element default to
    // 0, and the flags to false.
    int const undoId = undo ? undo->value.getString().getInt(-1) : -1;
    resetParam(intOf(CParamEventKeys::Group, 0), intOf(CParamEventKeys::Element, 0), undoId,
               boolOf(CParamEventKeys::DoCreateUndo), boolOf(CParamEventKeys::UseFirstElement));
    return 0;
}

void CParamBridge::copyGroupToGroup(int sourceGroup, int targetGroup, int undoId)
{
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!isValid() || paramInfo.isSingleGroup || !client || sourceGroup < 0 || targetGroup < 0 || getElementSize() <= 0)
        return;
    int const count = paramStorage.getElementCount(sourceGroup);
    // Replaces the target group from element 0 with the source group's values, under the caller's
    // undo id and without a local echo. An empty source sends a replacing change of zero elements
    // with null data.
    CAudioParamChangeData const change =
        CAudioParam::makeChange(targetGroup, 0, count, true, this, paramStorage.info,
                                count > 0 ? paramStorage.groupValues[sourceGroup] : nullptr, &paramStorage.data);
    client->changeParam(listenerId, change, undoId);
}

} // namespace ziq
