// Items read whole or not at all, a damaged file of the user's kept aside.
#include "Core/App/CAppData.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

CAppData::CWholeRead CAppData::readWhole(CString const& item, int id, bool bypassCache, int maxBytes,
                                         std::function<long(CByteBuffer const&)> const& import,
                                         std::function<bool(CByteBuffer const&)> const& isWhole, CItemLock& lock)
{
    CWholeRead result;
    // Further rounds read the files themselves: when the store's copy did
    // not import, and once the damaged file is aside.
    for (int round = 0; round < 3; ++round) {
        CByteBuffer data;
        bool damaged = false;
        getData(item, data, id, bypassCache || round > 0, maxBytes, &damaged);
        long const importErr = data.getSize() > 0 ? import(data) : 0;
        bool const read = data.getSize() > 0 && !importErr;
        if (result.state == EWholeState::SetAside) {
            // What stands in for it now: another source, or nothing. A
            // damaged stand-in (the computer's or the bundle's) is logged.
            logAndDrop(importErr);
            result.isStandInRead = read;
            result.isGone = data.getSize() == 0 && !damaged;
            return result;
        }
        if (read && !damaged) {
            result.state = EWholeState::Read;
            return result;
        }
        if (data.getSize() == 0 && !damaged)
            return result;

        CString aside;
        long asideErr = lock.lock(*this, item);
        if (!asideErr && setAsideDamaged(item, id, isWhole, aside, asideErr)) {
            isError(importErr);
            result.state = EWholeState::SetAside;
            result.asideName = aside;
            continue;
        }
        // The user's file is whole, or something else stands in its place:
        // the damage is elsewhere.
        if (read && !asideErr) {
            result.state = EWholeState::Read;
            return result;
        }
        if (!asideErr && round == 0 && !bypassCache && data.getSize() > 0) {
            isError(importErr);
            continue;
        }
        result.state = EWholeState::Unreadable;
        if (importErr)
            result.err = ZIQ_PASS_ERROR(importErr);
        if (asideErr && result.err)
            logAndDrop(asideErr);
        else if (asideErr)
            result.err = ZIQ_PASS_ERROR(asideErr);
        return result;
    }
    result.state = EWholeState::Unreadable;
    return result;
}

} // namespace ziq
