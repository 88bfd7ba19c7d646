/*
 * Untyped halves of the typed lookup and child creation: they find the object and build the error
 * texts, leaving only the class cast to the templates. finishChild then takes a new child through
 * attributes, init, initAttrs and initChilds, stopping at the first error.
 */
#include "Core/Objects/CObject.h"

namespace ziq {

long CObject::lookUpByAttr(CString const& attributeName, bool required, CObject*& found) const
{
    // found is null on every early return, including the one for an empty optional attribute.
    found = nullptr;
    CString const path = getStringAttribute(attributeName);
    if (path.isEmpty()) {
        if (!required)
            return 0;
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                               "@ziqstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be "
                               "empty.",
                               attributeName);
    }
    found = findObjectInternal(path);
    // The error names the object the path would resolve to, as buildObjectName derives it.
    if (!found)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                               "@ziqstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a "
                               "non-existent object '%2' ('%3')",
                               attributeName, path, buildObjectName(path));
    return 0;
}

long CObject::incompatibleByAttr(CString const& attributeName) const
{
    // The attribute is read again only to report its path.
    CString const path = getStringAttribute(attributeName);
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                           "@ziqstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' "
                           "('%3') of incompatible type.",
                           attributeName, path, buildObjectName(path));
}

long CObject::lookUpChecked(CString const& path, CObject*& found) const
{
    found = findObjectInternal(path);
    if (!found)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                               "@ziqstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')", path,
                               buildObjectName(path));
    return 0;
}

long CObject::incompatibleChecked(CString const& path) const
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                           "@ziqstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2')", path,
                           buildObjectName(path));
}

long CObject::requireTemplate(CString const& tagName, bool templateRequired) const
{
    if (!templateRequired || isTemplateAvailable(tagName))
        return 0;
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                           "@ziqstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.", tagName);
}

long CObject::refuseChild(CObject* child, CString const& tagName, CString const& name)
{
    // The caller's out is already null; the child is released before the error is returned.
    child->release();
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                           "@ziqstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child "
                           "tag '%1', child name '%2').",
                           tagName, name);
}

long CObject::finishChild(CObject* child, CAttributeMap const* creationAttributeMap, CAttributeMap const* attributeMap)
{
    // Not copied: the caller's map must live until the child's init has run.
    child->creationAttributes = creationAttributeMap;
    if (attributeMap) {
        // With callNow false, setAttributes leaves any deferred handlers unrun before init.
        if (long err = child->setAttributes(*attributeMap, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    long const initError = child->init();
    // Only init reads the map; the pointer must not outlive the caller's map.
    child->creationAttributes = nullptr;
    // The init error is checked only after the pointer is cleared, so a failing init cannot leave
    // it behind.
    if (initError)
        return ZIQ_PASS_OBJECT_ERROR(initError);
    // initAttrs and initChilds follow init in that order; the child is not released here on their
    // errors.
    if (long err = child->initAttrs())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = child->initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
