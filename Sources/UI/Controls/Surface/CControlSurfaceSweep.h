#pragma once
// The sweep of a control surface: while the user sweeps, a temporary
// audition point is inserted into every listed channel group of the current
// layer and moves alike in all of them (the model's change transmission
// copies the current group's point into the others); the view's two unit
// labels read "Hz" and "dB" meanwhile. The stop removes every copy and
// keeps the bandwidth for the next sweep.
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "UI/Controls/Surface/CControlSurfaceBase.h"
#include "UI/Params/CValueList.h"

namespace ziq {

class CControlSurfaceSweep {
public:
    using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

    double tempPointBandwidth = 0.5;  // real value of a new temporary point's bandwidth
    int32_t tempPointFilterMode = -1; // -1: chosen as for any new point
    int32_t tempPointLayer = 0;
    CMap<int, CCSPointIndex> tempPoints; // audio group -> its temporary point; a sweep runs while not empty
    CCSPointIndex tempPoint;             // the temporary point of the current group
    CArray<int, 32> audioGroups;         // each once
    CTarget<CValueList*> audioGroupList;
    int32_t savedCurrentLayer = -1;
    CString savedTitleX;
    CString savedTitleY;
    CControlSurfaceBase* controlSurface = nullptr; // not owned

    // Stores the view and reads its configuration, once its layers exist.
    long setControlSurface(CControlSurfaceBase* view);
    // Inserts the copies at the press (view pixels); the current group's
    // copy last, selected. A start that inserts none changes nothing else.
    long startSweepingMode(double x, double y);
    // Groups from the value list's "...;N" entries (N from 1; one below 1
    // stands for the current layer's own group), then the group of the
    // current layer's count parameter.
    void updateAudioGroups();
    // Removes every copy, restores the labels and the current layer.
    long stopSweepingMode();

    // The group an entry of the audio-group list names (the number after
    // its last ';', less one); false for an entry without ';'.
    static bool readAudioGroup(CString const& entry, int& group);

private:
    // The two unit labels' "title"s, x first.
    long setUnitTitles(CString const& titleX, CString const& titleY, bool isSaving);
};

} // namespace ziq
