/*
 * Red-black balancing for CMapFuncClass on links and colours alone, shared by every CMapBase. The
 * black sentinel nil stands in for every missing child; apart from initNIL, only deleteNode writes
 * its parent, so deleteFixup can climb from it. Insertion links a red leaf, then calls
 * insertFixup; deleteNode splices out z or its successor, runs deleteFixup if a black node left,
 * then puts the successor in z's place. successor and predecessor climb parent links until they
 * reach the root's null parent.
 */
#include "Core/Containers/CMap.h"

namespace ziq {

void CMapFuncClass::initNIL()
{
    // Both child links lead back to nil, so reading a sentinel's child stays on it; it is black,
    // so fix-ups see every missing child as black.
    nil.left = &nil;
    nil.right = &nil;
    nil.parent = nullptr;
    nil.color = Black;
}

// A rotation never writes the sentinel's parent; the root is the node whose
// parent is null.
void CMapFuncClass::rotateLeft(CNode* x)
{
    // Example: x with right child y; y's left subtree becomes x's right and x becomes y's left,
    // keeping the in-order sequence x, y.left, y.
    CNode* y = x->right;
    x->right = y->left;
    if (y->left != &nil)
        y->left->parent = x;
    if (y != &nil)
        y->parent = x->parent;
    if (!x->parent)
        root = y;
    else if (x == x->parent->left)
        x->parent->left = y;
    else
        x->parent->right = y;
    y->left = x;
    if (x != &nil)
        x->parent = y;
}

void CMapFuncClass::rotateRight(CNode* x)
{
    CNode* y = x->left;
    x->left = y->right;
    if (y->right != &nil)
        y->right->parent = x;
    if (y != &nil)
        y->parent = x->parent;
    if (!x->parent)
        root = y;
    else if (x == x->parent->right)
        x->parent->right = y;
    else
        x->parent->left = y;
    y->right = x;
    if (x != &nil)
        x->parent = y;
}

void CMapFuncClass::insertFixup(CNode* x)
{
    while (x != root && x->parent->color == Red) {
        CNode* p = x->parent;
        CNode* g = p->parent; // p is red, so not the root
        if (p == g->left) {
            CNode* uncle = g->right;
            // Red uncle: p and uncle turn black and g red, then the loop retries from g, which may
            // now clash with its own red parent.
            if (uncle->color == Red) {
                p->color = Black;
                uncle->color = Black;
                g->color = Red;
                x = g;
                continue;
            }
            // Inner grandchild: rotating at p puts it on the outer side; x then names the old
            // parent, now the lower red node.
            if (x == p->right) {
                x = p;
                rotateLeft(x);
            }
            x->parent->color = Black;
            g->color = Red;
            rotateRight(g);
        } else {
            CNode* uncle = g->left;
            if (uncle->color == Red) {
                p->color = Black;
                uncle->color = Black;
                g->color = Red;
                x = g;
                continue;
            }
            if (x == p->left) {
                x = p;
                rotateRight(x);
            }
            x->parent->color = Black;
            g->color = Red;
            rotateLeft(g);
        }
    }
    root->color = Black;
}

// x may be the sentinel; its parent was set by deleteNode for the climb.
void CMapFuncClass::deleteFixup(CNode* x)
{
    // x carries one extra black; the loop ends at the root or at a red x, and the final recolour
    // absorbs it.
    while (x != root && x->color == Black) {
        CNode* p = x->parent;
        if (x == p->left) {
            CNode* w = p->right;
            if (w->color == Red) {
                w->color = Black;
                p->color = Red;
                rotateLeft(p);
                w = p->right;
            }
            // Both nephews black: w turns red and the extra black moves up to p.
            if (w->left->color == Black && w->right->color == Black) {
                w->color = Red;
                x = p;
            } else {
                if (w->right->color == Black) {
                    w->left->color = Black;
                    w->color = Red;
                    rotateRight(w);
                    w = p->right;
                }
                // Far nephew red: rotating at p and recolouring removes the extra black, so the
                // loop ends.
                w->color = p->color;
                p->color = Black;
                w->right->color = Black;
                rotateLeft(p);
                x = root;
            }
        } else {
            CNode* w = p->left;
            if (w->color == Red) {
                w->color = Black;
                p->color = Red;
                rotateRight(p);
                w = p->left;
            }
            if (w->right->color == Black && w->left->color == Black) {
                w->color = Red;
                x = p;
            } else {
                if (w->left->color == Black) {
                    w->right->color = Black;
                    w->color = Red;
                    rotateLeft(w);
                    w = p->left;
                }
                w->color = p->color;
                p->color = Black;
                w->left->color = Black;
                rotateRight(p);
                x = root;
            }
        }
    }
    x->color = Black;
}

void CMapFuncClass::deleteNode(CNode* z)
{
    // y is the node that leaves its position: z, or z's successor.
    CNode* y = (z->left == &nil || z->right == &nil) ? z : minimum(z->right);
    // y has at most one child: x is that child, or the sentinel when y has none.
    CNode* x = y->left != &nil ? y->left : y->right;

    // Written even for the sentinel: the fix-up climbs from it.
    x->parent = y->parent;
    if (!y->parent)
        root = x;
    else if (y == y->parent->left)
        y->parent->left = x;
    else
        y->parent->right = x;

    // Removing a red y leaves every black height unchanged.
    if (y->color == Black)
        deleteFixup(x);

    if (y != z) {
        // y takes z's place instead of z's key and value, so every other node
        // keeps its contents and its address.
        y->left = z->left;
        // When y was z's right child, the splice already set z->right to x, so y->right becomes x
        // here.
        y->right = z->right;
        y->parent = z->parent;
        y->color = z->color;
        if (y->left != &nil)
            y->left->parent = y;
        if (y->right != &nil)
            y->right->parent = y;
        if (!z->parent)
            root = y;
        else if (z == z->parent->left)
            z->parent->left = y;
        else
            z->parent->right = y;
    }
}

CMapFuncClass::CNode* CMapFuncClass::successor(const CNode* x) const
{
    if (x->right != &nil)
        return minimum(x->right);
    CNode* p = x->parent;
    // Climb while coming from a right child; the first ancestor reached from its left is next, and
    // climbing past the root yields null.
    while (p && x == p->right) {
        x = p;
        p = p->parent;
    }
    return p;
}

CMapFuncClass::CNode* CMapFuncClass::predecessor(const CNode* x) const
{
    // Mirror of successor: the rightmost node of the left subtree, else the first ancestor reached
    // from its right child.
    if (x->left != &nil)
        return maximum(x->left);
    CNode* p = x->parent;
    while (p && x == p->left) {
        x = p;
        p = p->parent;
    }
    return p;
}

} // namespace ziq
