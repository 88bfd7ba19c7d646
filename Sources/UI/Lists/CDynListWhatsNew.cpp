/*
 * Makes the version history list from the "whatsnew*" children of the shared root, ignoring the
 * list id and recording no item values.
 */
#include "UI/Lists/CDynListWhatsNew.h"

#include "UI/Text/CTextWrapper.h"

namespace ziq {

CDynListWhatsNew::~CDynListWhatsNew() = default;

CObject* CDynListWhatsNew::create()
{
    return new CDynListWhatsNew;
}

void CDynListWhatsNew::generateList(int, CStructArray<CString, 32>& items)
{
    items.clear();
    CObject* root = CObject::SharedObject.get();
    // Without a shared root the list stays empty.
    if (!root)
        return;
    CString const pattern("whatsnew*");
    for (int i = 0; i < root->getChildCount(); ++i) {
        CObject* entry = root->getChild(i);
        if (!entry->getStringAttribute("name").doPatternMatch(pattern))
            continue;
        // By the entry's place among all the root's children, so that the
        // history reads the same whatever stands before it.
        if (i > 0)
            items.add(CString(CTextWrapper::SeparatorLine));
        items.add(CString("[B]Version ") + entry->getStringAttribute("version") + ", " +
                  entry->getStringAttribute("date") + "[/B]");
        // Notes lie two levels below the entry: each grandchild gives one item from its "value"
        // attribute.
        for (int n = 0; n < entry->getChildCount(); ++n) {
            CObject* note = entry->getChild(n);
            for (int k = 0; k < note->getChildCount(); ++k)
                items.add(CString(NoteMarker) + note->getChild(k)->getStringAttribute("value"));
        }
    }
}

} // namespace ziq
