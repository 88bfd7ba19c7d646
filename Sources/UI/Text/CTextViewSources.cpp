#include "UI/Text/CTextView.h"

namespace ziq {

long CTextView::updateFromTextSource()
{
    return 0;
}

long CTextView::initDynListSource(bool& isBound)
{
    isBound = false;
    return 0;
}

long CTextView::onTextSourceUpdate()
{
    return 0;
}

} // namespace ziq
