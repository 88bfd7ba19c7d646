/*
 * Declares the controller-side interfaces, the records they fill and the host-side handlers they
 * talk to. The host reads parameters by index through getParameterInfo and turns values into text
 * or plain numbers through the conversion calls. After setComponentHandler, the controller reports
 * user edits back through that handler's beginEdit, performEdit and endEdit. IUnitInfo groups
 * parameters into units: ParameterInfo::unitId names a UnitInfo::id, and a unit may point at a
 * program list through programListId.
 */
#pragma once
// The controller side of a VST3 plug-in: parameters, units and program
// lists, and the host's handlers that edits and program changes go to.
#include <cstddef>

#include "Audio/VST/IPluginBase.h"

namespace ziq::vst {

// Declared only, because this header uses both types just through pointers.
class IBStream;
class IPlugView;

// One record per parameter, which the controller copies out in getParameterInfo.
struct ParameterInfo {
    // Single bits that are OR-ed together into the flags field.
    enum : int32 {
        kNoFlags = 0,
        kCanAutomate = 0x1,
        kIsReadOnly = 0x2,
        kIsWrapAround = 0x4,
        kIsList = 0x8,
        kIsHidden = 0x10,
        kIsProgramChange = 0x8000,
        kIsBypass = 0x10000,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Parameter::toString treats a step count of 1 as a switch and shows it as On or Off.
    int32 stepCount;
    // The Parameter constructor that takes a description starts its current value here.
    ParamValue defaultNormalizedValue;
    // Matches a UnitInfo::id; kRootUnitId is 0.
    UnitID unitId;
    int32 flags;
};

// kNoParentUnitId fills parentUnitId of a unit with no parent.
enum : UnitID { kRootUnitId = 0, kNoParentUnitId = -1 };
enum : ProgramListID { kNoProgramListId = -1 };
enum : int32 { kAllProgramInvalid = -1 };

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    // Set to kNoProgramListId when the unit has no program list.
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Fails the build if any field's type or order moves the layout the host reads.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(sizeof(UnitInfo) == 268 && sizeof(ProgramListInfo) == 264);

// Its setState/getState have the component's names and signatures: one
// object serving both sides must give them other names (see
// SingleComponentEffect).
class IEditController : public IPluginBase {
public:
    static constexpr InterfaceId iid{0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E};

    // SingleComponentEffect ignores the stream and reports success.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    // Valid indices run from 0 to getParameterCount() - 1; any other index gives kResultFalse in
    // SingleComponentEffect.
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    // The handler that edits go to; SingleComponentEffect keeps one reference to it until it is
    // replaced or terminate runs.
    virtual tresult setComponentHandler(class IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;
};

class IEditController2 : public FUnknown {
public:
    static constexpr InterfaceId iid{0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038};

    virtual tresult setKnobMode(KnobMode mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
};

class IUnitInfo : public FUnknown {
public:
    static constexpr InterfaceId iid{0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1};

    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, char8 const* attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(int32 type, int32 dir, int32 busIndex, int32 channel, UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

// Host side.
class IComponentHandler : public FUnknown {
public:
    static constexpr InterfaceId iid{0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6};
    // Bits that are OR-ed into the flags argument of restartComponent.
    enum : int32 {
        kReloadComponent = 0x1,
        kIoChanged = 0x2,
        kParamValuesChanged = 0x4,
        kLatencyChanged = 0x8,
        kParamTitlesChanged = 0x10
    };

    // An edit is expected as beginEdit, then any number of performEdit calls, then endEdit, all
    // for the same id.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;
};

// Host side, asked of the component handler.
class IUnitHandler : public FUnknown {
public:
    static constexpr InterfaceId iid{0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56};

    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
};

} // namespace ziq::vst
