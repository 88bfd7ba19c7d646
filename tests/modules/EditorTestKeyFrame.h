#pragma once
// "test:key-frame": a frame that, as a control does, runs its "key-press"
// commands when a key reaches it (plain views run none), so that a test
// editor shows a key in its colours.
#include "UI/Controls/Display/CFrame.h"

namespace ziqtest {

class CEditorTestKeyFrame : public ziq::CFrame {
public:
    static constexpr char const* Tag = "test:key-frame";

    static ziq::CObject* create();
    long onKeyPress(ziq::CAttributeMap& params) override;
};

} // namespace ziqtest
