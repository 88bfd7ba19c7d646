#pragma once
// The stacking order of the editor's own top-level windows, front first, as
// the desktop reports it. Windows are named by the platform handles their
// renderers keep; 0 is none, as for a window inside the host's view. Without
// a backend the headless store answers, whose order tests set.
#include <cstdint>
#include <vector>

namespace ziq {

class CPlatWindowOrder {
public:
    virtual ~CPlatWindowOrder() = default;

    // The window's place from the front (0: frontmost); -1 when the desktop
    // does not list it.
    virtual int indexOf(uint64_t window) = 0;

    // The process-wide order; never null: the attached backend while there
    // is one, otherwise the headless store.
    static CPlatWindowOrder* get();
    // Null goes back to the headless store. The caller keeps the backend
    // alive until it detaches it.
    static void attachBackend(CPlatWindowOrder* backend);
};

class CPlatHeadlessWindowOrder : public CPlatWindowOrder {
public:
    std::vector<uint64_t> frontToBack;

    int indexOf(uint64_t window) override;

    static CPlatHeadlessWindowOrder& instance();
};

} // namespace ziq
