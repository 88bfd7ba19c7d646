#pragma once
// The core with no host behind it: for offline rendering, the tools and the
// tests. Host notifications are counted, not sent anywhere.
#include "Audio/CAudioWrapper.h"

namespace ziq {

class CAudioWrapperOffline : public CAudioWrapper {
public:
    void setAutomationValue(int index, double value) override;
    void updateProgramDisplay() override;
    void performBeginParamEdit(int index) override;
    void performEndParamEdit(int index) override;
    void reportLatencyChange(int samples) override;

    // Builds the instance (init, then postInit); 0 or init's error.
    long build();

    int automationValueCount = 0;
    int programDisplayCount = 0;
    int editBracketCount = 0;
    int latencyReportCount = 0;
};

} // namespace ziq
