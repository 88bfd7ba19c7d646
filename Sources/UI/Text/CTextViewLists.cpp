#include "UI/Text/CTextView.h"

namespace ziq {

long CTextView::openDynamicSubList(int item, bool& opened)
{
    (void)item;
    opened = false;
    return 0;
}

} // namespace ziq
