/*
 * Parses a process link's attributes into its fields: "src" and "dst" each become a process name
 * and a port, "state-id" becomes the state the link belongs to, and "bypass-state-id" becomes a
 * list of states. init checks the attributes in order and stops at the first error, so the fields
 * after the failing step keep their earlier values. parseEndpoint parses both endpoints and
 * reports errors with the message its caller passes in.
 */
#include "Audio/Graph/CAudioProcessLinkDef.h"

namespace ziq {

CObject* CAudioProcessLinkDef::create()
{
    return new CAudioProcessLinkDef;
}

void CAudioProcessLinkDef::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioProcessLinkDef::init()
{
    // An error from the base initialisation is passed on before any attribute is read.
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (getStringAttribute("src").isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    if (getStringAttribute("dst").isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    if (long err = parseEndpoint(
            "src", srcName, srcPort,
            "@ziqstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value '%1' specified.",
            "@ziqstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute value '%1' "
            "specified."))
        return err;
    if (long err = parseEndpoint(
            "dst", dstName, dstPort,
            "@ziqstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value '%1' specified.",
            "@ziqstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute value '%1' "
            "specified."))
        return err;

    CString const& stateText = getStringAttribute("state-id");
    stateId = stateText.getInt(-1);
    // -1 (always present) is the only negative value let through; for example "3" ties the link to
    // state 3, while "-2" is rejected here.
    if (stateId < -1)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.",
                               stateText);

    // Tokens that are no identifier are skipped: a document may list states
    // this build does not know.
    CStructArray<CString, 32> tokens;
    getStringAttribute("bypass-state-id").split(tokens, ' ', true);
    // The list is emptied first, so a second init replaces the earlier ids instead of adding to
    // them.
    bypassStateIds.clear();
    for (int i = 0; i < tokens.getItemCount(); ++i) {
        bool ok = false;
        // For example "2 x -1 5" gives [2, 5]: "x" does not parse and -1 fails the id >= 0 test.
        int const id = tokens[i].trim().getInt(-1, &ok);
        if (ok && id >= 0)
            bypassStateIds.add(id);
    }
    return 0;
}

long CAudioProcessLinkDef::parseEndpoint(char const* attribute, CString& name, int32_t& port, char const* portMessage,
                                         char const* nameMessage)
{
    CString const& text = getStringAttribute(attribute);
    int const slash = text.findChar('/');
    // Without a slash the port is 0: "eq" gives port 0, "eq/2" gives port 2, and "eq/x" gives -1,
    // which is rejected below.
    port = 0;
    if (slash >= 0) {
        bool ok = false;
        port = text.substr(slash + 1).getInt(-1, &ok);
        if (!ok)
            port = -1;
    }
    // Ports are numbered densely from 0; a huge number would make the
    // processes grow their port lists to it.
    if (port < 0 || port > MaxPortNumber)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(), portMessage, text);
    // The name is the text before the slash. "/1" leaves an empty name and fails, while "*" passes
    // as the composite's own endpoint.
    name = slash >= 0 ? text.substr(0, slash) : text;
    if (name.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(), nameMessage, text);
    return 0;
}

} // namespace ziq
