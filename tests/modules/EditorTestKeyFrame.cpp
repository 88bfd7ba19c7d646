/*
 * Makes the "test:key-frame" frame and hands each key press, with its parameters, to the frame's
 * "key-press" commands, passing failures on.
 */
#include "EditorTestKeyFrame.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"

namespace ziqtest {

ziq::CObject* CEditorTestKeyFrame::create()
{
    return new CEditorTestKeyFrame;
}

long CEditorTestKeyFrame::onKeyPress(ziq::CAttributeMap& params)
{
    if (long err = runCommand(ziq::CString("key-press"), &params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziqtest
