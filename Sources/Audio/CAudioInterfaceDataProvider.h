#pragma once
// What the audio interface base needs of the plug-in core: the instance's
// channel situation and sample rate for the editors, and the road by which an
// editor's parameter edit brackets and label import reach the host.
#include "Core/Memory/CCheckedObject.h"

namespace ziq {

class CAudioParam;

class CAudioInterfaceDataProvider : public CCheckedObject {
public:
    ~CAudioInterfaceDataProvider() override = default;

    virtual int getInternalChannelCount() const = 0;
    virtual int getGroupCount() const = 0;
    virtual int getInputChannelCount() const = 0;
    virtual int getOutputChannelCount() const = 0;
    virtual int getSidechainChannelCount() const = 0;
    // Hz.
    virtual double getSampleRate() const = 0;
    // Brackets the edits of one element of a parameter; the host sees the
    // edit of the host parameter bound to it, if any.
    virtual void beginParamEdit(CAudioParam* param, int group, int element) = 0;
    virtual void endParamEdit(CAudioParam* param, int group, int element) = 0;
    virtual void importChannelLabels() = 0;
};

} // namespace ziq
