#pragma once
// Object "ui:ui-param": the handle through which a control reads and writes
// the text elements of one parameter. It is a child of its owner, a
// CUIParamUpdateHandler, registers with it when initialised, tells it when
// it becomes usable (active) or unusable, and asks it to refresh after a
// change.
//
// This class holds the protocol with the owner and the change bracket; the
// binding to a parameter lives in the classes derived from it. A handle
// with no binding is inactive: it has no elements and ignores writes.
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace ziq {

class CUIParamUpdateHandler;

class CUIParam : public CObject {
public:
    static constexpr char const* Tag = "ui:ui-param";

    ~CUIParam() override;
    static CObject* create();
    static long registerClass();

    // Registers with the owner once the attributes are known.
    long init() override;

    // Recomputes whether the handle is usable; a change is told to the owner
    // (its failure is logged, the new state stays).
    bool checkActiveState();
    bool isActive() const { return active; }

    // Opens a (nested) change bracket; the outermost finishChange closes the
    // edit, which the binding turns into one undo step.
    virtual void startChange(bool combinable, int undoKind, CArray<int, 32>* groups);
    virtual void finishChange();
    int getChangeDepth() const { return changeDepth; }

    // Elements of the bound parameter in the group (-1: the handle's own);
    // 0 while inactive.
    virtual int getElementCount(int group);
    // Empty text while inactive.
    virtual void getStringValue(int element, CString& out, int textForm, int group, int sub);
    // Ignored while inactive.
    virtual void setStringValue(int element, CString const& text, int sub);

    // The parent as an owner, or null.
    CUIParamUpdateHandler* getOwner() const;

protected:
    // Whether the binding can be used now.
    virtual bool computeActive();
    // Tells the owner that elements offset..offset+count-1 changed (count 0:
    // all of them).
    long reportUpdate(int offset, int count);

private:
    bool active = false;
    int changeDepth = 0;
};

} // namespace ziq
