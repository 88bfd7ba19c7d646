#include "Audio/Registry/CAudioSharedBanks.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"

namespace ziq {

bool CAudioSharedBanks::isWholeList(CAppData::CByteBuffer const& data)
{
    CMemoryReader reader(data);
    CAudioPresetBank::CBankList banks;
    return !isError(CAudioPresetBank::importList(reader, banks));
}

CAudioSharedBanks::EState CAudioSharedBanks::load(CAppData& store, CString const& item, bool bypassCache,
                                                  CAudioPresetBank::CBankList& banks, long& err)
{
    err = 0;
    bool wasSetAside = false;
    // Held from the set-aside to the read after it.
    CAppData::CItemLock lock;
    // Further rounds read the files themselves: when the store's copy did
    // not import, and once the damaged file is aside.
    for (int round = 0; round < 3; ++round) {
        CAppData::CByteBuffer data;
        bool damaged = false;
        store.getData(item, data, BlockIdList, bypassCache || round > 0, CAppData::MaxItemSize, &damaged);
        long importErr = 0;
        if (data.getSize() > 0) {
            CMemoryReader reader(data);
            importErr = CAudioPresetBank::importList(reader, banks);
        }
        bool const read = data.getSize() > 0 && !importErr;
        if (wasSetAside) {
            // What stands in for it now: another source, or nothing. A
            // damaged stand-in (the computer's or the bundle's) is logged.
            if (!read) {
                logAndDrop(importErr);
                banks.setItemCount(0);
            }
            // Nothing: an empty list takes the item's place, so that every
            // reader, whatever it showed before, in this process and in
            // others, shows the same from now on.
            if (data.getSize() == 0 && !damaged) {
                CAppData::CByteBuffer none;
                none.reset(4);
                for (int i = 0; i < 4; ++i)
                    none[i] = 0;
                store.setData(item, none, nullptr, BlockIdList);
            }
            return EState::SetAside;
        }
        if (read && !damaged)
            return EState::Read;
        if (data.getSize() == 0 && !damaged)
            return EState::Missing;

        CString aside;
        long asideErr = lock.lock(store, item);
        if (!asideErr && store.setAsideDamaged(item, BlockIdList, &isWholeList, aside, asideErr)) {
            isError(importErr);
            wasSetAside = true;
            continue;
        }
        // The user's file is whole, or something else stands in its place:
        // the damage is elsewhere.
        if (read && !asideErr)
            return EState::Read;
        if (!asideErr && round == 0 && !bypassCache && data.getSize() > 0) {
            isError(importErr);
            continue;
        }
        if (importErr)
            err = ZIQ_PASS_ERROR(importErr);
        if (asideErr && err)
            logAndDrop(asideErr);
        else if (asideErr)
            err = ZIQ_PASS_ERROR(asideErr);
        if (!err)
            err = createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                  "@ziqstr_CAudioSharedBanks_load_Refused The bank list '%1' cannot be read: it "
                                  "is damaged where it cannot be set aside (a copy outside the user's settings "
                                  "folder), or something that is no file to read stands in its place.",
                                  item);
        return EState::Unreadable;
    }
    err = createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                          "@ziqstr_CAudioSharedBanks_load_Unreadable The bank list '%1' cannot be read.", item);
    return EState::Unreadable;
}

} // namespace ziq
