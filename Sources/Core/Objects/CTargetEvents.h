#pragma once
// The two view-area events a target treats apart (Core/Objects/CTarget.cpp),
// written once here because Core may not include the views' own list
// (UI/Views/CViewEvents.h takes them from here). The texts are the
// framework's own.

namespace ziq {

struct CTargetEvents {
    static constexpr char ViewAreaUpdate[] = "view-area-update";
    static constexpr char RequestViewAreaUpdates[] = "request-view-area-updates";
};

} // namespace ziq
