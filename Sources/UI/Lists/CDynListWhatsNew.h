#pragma once
// Object "ui:dynlist-whats-new": the product's version history as a computed
// list, read from the "whatsnew*" children of the shared tree's root. Each
// entry gives a bold heading with its version and date, then one marked
// item per note; a separator line goes before every entry that is not the
// root's first child. Every list id shows the same items and nothing is
// recorded: values are -1, no item is disabled.
#include "UI/Params/CDynListObject.h"

namespace ziq {

class CDynListWhatsNew : public CDynListObject {
public:
    static constexpr char const* Tag = "ui:dynlist-whats-new";
    // Put before each note's text.
    static constexpr char const* NoteMarker = "[IMG=is.button#DynListCircle:ListItemMarker] ";

    ~CDynListWhatsNew() override;
    static CObject* create();

    void generateList(int listId, CStructArray<CString, 32>& items) override;
};

} // namespace ziq
