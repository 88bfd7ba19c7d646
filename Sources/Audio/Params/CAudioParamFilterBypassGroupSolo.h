#pragma once
// The group-solo bypass ("audio:param-filter-bypass-group-solo"): its one
// destination becomes 0 as soon as any channel group of its one source is
// soloed (first value 0.5 or more), and 1 otherwise.
#include "Audio/Params/CAudioParamFilter.h"

namespace ziq {

class CAudioParamFilterBypassGroupSolo : public CAudioParamFilter {
public:
    int getReqSrcParamCount() const override { return 1; }
    int getReqDstParamCount() const override { return 1; }
    void onChange(CAudioParamAcquirer* sources, CAudioParamAcquirer* destinations, CAudioParamChangeData const& change,
                  CAudioParamDist const& options) override;
};

class CAudioParamFilterBypassGroupSoloDef : public CAudioParamFilterDef {
public:
    static constexpr char const* Tag = "audio:param-filter-bypass-group-solo";

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CAudioParamFilter* createParamFilter() const override;
};

} // namespace ziq
