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
    // Held from the set-aside to the store in the file's place.
    CAppData::CItemLock lock;
    auto const import = [&banks](CAppData::CByteBuffer const& data) {
        CMemoryReader reader(data);
        return CAudioPresetBank::importList(reader, banks);
    };
    CAppData::CWholeRead const read =
        store.readWhole(item, BlockIdList, bypassCache, CAppData::MaxItemSize, import, &isWholeList, lock);
    switch (read.state) {
    case CAppData::EWholeState::Missing:
        return EState::Missing;
    case CAppData::EWholeState::Read:
        return EState::Read;
    case CAppData::EWholeState::SetAside: {
        // The caller tells the user.
        CString told;
        store.takeUntoldAside(item, told);
        if (!read.isStandInRead)
            banks.setItemCount(0);
        // Nothing: an empty list takes the item's place, so that every
        // reader, whatever it showed before, in this process and in others,
        // shows the same from now on.
        if (read.isGone) {
            CAppData::CByteBuffer none;
            none.reset(4);
            for (int i = 0; i < 4; ++i)
                none[i] = 0;
            store.setData(item, none, nullptr, BlockIdList);
        }
        return EState::SetAside;
    }
    case CAppData::EWholeState::Unreadable:
        break;
    }
    err = read.err;
    if (!err)
        err = createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                              "@ziqstr_CAudioSharedBanks_load_Refused The bank list '%1' cannot be read: it "
                              "is damaged where it cannot be set aside (a copy outside the user's settings "
                              "folder), or something that is no file to read stands in its place.",
                              item);
    return EState::Unreadable;
}

} // namespace ziq
