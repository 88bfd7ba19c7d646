#pragma once
// What the window layer knows of text views, which live in a folder it may
// not include: a right press leaves the keyboard focus where it is when it
// lands on one, and only they take auto-clicks. The text view derives from
// this mark; it adds nothing else.
namespace ziq {

class CTextViewMarker {
public:
    virtual ~CTextViewMarker() = default;
};

} // namespace ziq
