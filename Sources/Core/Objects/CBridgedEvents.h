#pragma once
// Events the object tree runs bridged, on the thread that owns the object,
// written once. The texts are the framework's own.

namespace ziq {

struct CBridgedEvents {
    // A parent releases the child a bridged release named.
    static constexpr char ReleaseChildBridged[] = "release-child-bridged";
    // A shared attribute's value reached this thread's objects.
    static constexpr char SharedAttributeUpdate[] = "update";
};

} // namespace ziq
