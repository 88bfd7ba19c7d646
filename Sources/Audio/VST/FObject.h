#pragma once
// A reference-counted object behind one or more interfaces: the count
// starts at 1 (the creator's), changes atomically, and the object deletes
// itself when it reaches 0. Class-name queries serve internal casts only;
// hosts never see them.
#include <atomic>

#include "Audio/VST/FUnknown.h"

namespace ziq::vst {

class FObject : public FUnknown {
public:
    FObject() = default;
    FObject(FObject const&) = delete;
    FObject& operator=(FObject const&) = delete;

    tresult queryInterface(TUID const queryId, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    virtual char const* isA() const { return "FObject"; }
    bool isA(char const* name) const { return isTypeOf(name, false); }
    virtual bool isTypeOf(char const* name, bool askBaseClass = true) const;

    // Something about the object changed; the default tells nobody.
    virtual void changed(int32 message = 1);

    uint32 getRefCount() const { return refCount.load(); }

protected:
    virtual ~FObject() = default;

private:
    std::atomic<uint32> refCount{1};
};

// Stores `object` as interface I in *obj with one added reference.
template <typename I, typename T>
tresult answerInterface(T* object, void** obj)
{
    I* itf = static_cast<I*>(object);
    itf->addRef();
    *obj = itf;
    return kResultOk;
}

} // namespace ziq::vst
