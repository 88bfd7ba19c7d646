#pragma once
// The one reader of a stored bank list (the user banks the preset windows,
// the preset popup list and the quick preset selector share): an
// application data item holding one "alst" block, a bank count and that
// many bank records. A list is taken whole or not at all; a damaged one in
// the user's folder is kept aside under the item's lock, so that every
// reader, in every process, finds the same item afterwards and can store
// over it again.
#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/App/CAppData.h"

namespace ziq {

class CAudioSharedBanks {
public:
    enum class EState {
        // No source holds the item: the banks are left as they were.
        Missing,
        // The banks are the stored list.
        Read,
        // The user's file of the item was damaged (its block cut, a count
        // below 0, a bank that does not import) and is kept aside now; the
        // banks are what the item reads as without it. When nothing else
        // holds it, an empty list is stored in its place, which every
        // follower of the item reloads. The reader that gets this tells the
        // user.
        SetAside,
        // The item cannot be had: something that is no file to read stands
        // in its place (a FIFO, a folder, a file we may not read), or the
        // damage is where it cannot be set aside. The banks are left as
        // they were, and `err` says why.
        Unreadable,
    };

    // `bypassCache` reads the files again rather than the store's copy.
    static EState load(CAppData& store, CString const& item, bool bypassCache, CAudioPresetBank::CBankList& banks,
                       long& err);

    // Whether the payload is a whole bank list.
    static bool isWholeList(CAppData::CByteBuffer const& data);
};

} // namespace ziq
