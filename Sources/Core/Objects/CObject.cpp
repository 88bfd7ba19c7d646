/*
 * Builds the nodes of an object tree and moves them through initialisation. addChild picks a
 * registered creator by class tag, or by a template's content tag, and falls back to a plain
 * CObject with the default handler table. It then copies the parent's notify server, root and name
 * prefix into the child and files it under a unique name through fileNamedChild. The virtual steps
 * init, initAttrs and initChilds raise state in that order. Each object takes a serial from a
 * process-wide atomic counter.
 */
#include "Core/Objects/CObject.h"

#include <atomic>
#include <climits>

#include "Core/App/CConsole.h"
#include "Core/App/CStaticInit.h"
#include "Core/Objects/CObjectTemplate.h"
#include "Core/Threads/CNotifyServer.h"
#include "Core/Objects/CBridgedEvents.h"

namespace ziq {

ZIQ_STATIC_ROW(20) CObjectKeeper<CObject*> CObject::SharedObject;
ZIQ_STATIC_ROW(21) CObjectHandlers CObject::DefHandlers;
ZIQ_STATIC_ROW(22) CMap<CString, CObject::CObjectCreator> CObject::Creators;

CObjectEventBridge::~CObjectEventBridge() = default;

namespace {
std::atomic<uint64_t> LastSerial{0};
}

// fetch_add returns the count before the increment, so the first object gets serial 1. Relaxed
// order is enough because only distinct values matter.
CObject::CObject() : serial(LastSerial.fetch_add(1, std::memory_order_relaxed) + 1) {}

CObject::~CObject()
{
    // Only a root deletes the server, since addChild hands each child its parent's server pointer.
    if (!parent && notifyServer)
        delete notifyServer;
}

CObject* CObject::create()
{
    return new CObject;
}

void CObject::registerHandlers(CObjectHandlers& handlers)
{
    handlers.regEvent(CBridgedEvents::ReleaseChildBridged, &_onReleaseChildBridged);
}

long CObject::registerCreator(CString const& tagName, CreateFunction createFn, CObjectHandlers* handlers)
{
    // The first registration for a tag stays in force, and a repeat only yields an error code.
    if (Creators.findNode(tagName))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, ziq::getFullName(),
                               "@ziqstr_CObject_registerCreator Creator for '%1' has already been registered.",
                               tagName);
    Creators[tagName] = CObjectCreator(createFn, handlers);
    return 0;
}

long CObject::addChild(CObject*& child, CString const& askedTag, CString const& name, bool isTemplate)
{
    if (readOnly)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                               "@ziqstr_CObject_addChild_ReadOnly Error adding child to read-only object.");

    // An instance of a template is made for the template's content tag.
    CObject* const madeFrom = isTemplate ? findTemplate(askedTag) : nullptr;
    // This is a reference either into the template record or to askedTag, so neither may change
    // while it is used.
    CString const& tagName = madeFrom ? madeFrom->templateRecord->contentTag : askedTag;
    CObject* made;
    if (auto* creator = Creators.findNode(tagName)) {
        made = creator->value.create();
        if (!made)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                                   "@ziqstr_CObject_addChild_CreateFailed Class '%1' made no object.", tagName);
        made->setHandlers(creator->value.getHandlers());
    } else {
        made = new CObject;
        made->setHandlers(&DefHandlers);
        if (tagName != "template" && tagName != "content")
            CConsole::logLine(fullName, "Creating CObject '%s' (tag '%s')", name.convertToASCII().c_str(),
                              tagName.convertToASCII().c_str());
    }

    made->parent = this;
    made->setNotifyServer(notifyServer);
    made->root = root;
    made->tag = tagName;
    made->shortcut = tag == "core:shortcut";
    made->templateMadeFrom = madeFrom;
    made->creationAttributes = nullptr;
    // The caller's pointer is set before naming and the performAddChild hook, so it holds the
    // object even when that hook fails.
    child = made;

    CString const finalName = fileNamedChild(made, name);
    // A parent with an empty full name, such as a root, gives the child its bare name. Otherwise
    // parent "a" and name "b#2" give "a.b#2".
    made->fullName = fullName.isEmpty() ? finalName : fullName + "." + finalName;
    made->attributes.insertNode("name")->value.assignOptimal(finalName);
    made->attributes.insertNode("full-name")->value.assignOptimal(made->fullName);
    children.add(made);

    if (long err = performAddChild(made))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

CString CObject::fileNamedChild(CObject* child, CString const& requestedName)
{
    // For example, a first "knob#3" is filed at 3 and starts the counter at 3. A later "knob" is
    // filed at 0 if that number is free. The next "knob" finds 0 taken, raises the counter to 4
    // and becomes "knob#4".
    int const hash = requestedName.findChar('#', 0);
    CString const base = hash < 0 ? requestedName : requestedName.substr(0, hash);
    int number = 0;
    if (hash >= 0) {
        bool ok = false;
        number = requestedName.substr(hash + 1, -1).getInt(0, &ok);
        // A negative number could not be reached by the name it gives, since
        // "#-n" in a path counts down from the highest.
        if (!ok || number < 0)
            number = 0;
    }

    auto& numbered = namedChildren[base];
    if (auto* counter = nameCounters.findNode(base)) {
        while (numbered.findNode(number)) {
            // Past INT_MAX the counter restarts at 1, because 0 is the bare name.
            counter->value = counter->value == INT_MAX ? 1 : counter->value + 1;
            number = counter->value;
        }
    } else {
        nameCounters[base] = number;
    }
    numbered[number] = child;
    child->filedBaseName = base;
    child->filedNumber = number;
    return child->getFiledName();
}

CString CObject::getFiledName() const
{
    if (filedNumber == 0)
        return filedBaseName;
    return filedBaseName + "#" + CString::itos(filedNumber, 0, 10);
}

void CObject::setHandlers(CObjectHandlers* handlers)
{
    CObjectHandlers const& table = handlers->filled();
    attributeHandlers = &table.attributeHandlers;
    eventHandlers = &table.eventHandlers;
    // Any deferred list from before is dropped, so attributes queued under the previous table are
    // not run through it.
    pendingList = nullptr;
}

void CObject::setNotifyServer(CNotifyServer* server)
{
    notifyServer = server;
    // Each object takes its own id from the server. Without a server the id is -1.
    id = server ? server->takeObjectId() : -1;
}

int CObject::getNotifyServerId() const
{
    return notifyServer ? notifyServer->getId() : -1;
}

void CObject::initRoot()
{
    parent = nullptr;
    root = this;
    templateMadeFrom = nullptr;
    creationAttributes = nullptr;
    setHandlers(&DefHandlers);
}

CObject* CObject::locateEventBridge(pthread_t& thread, CObjectEventBridge*& bridge)
{
    CObject* owner = this;
    // Objects that inherit their thread are skipped upward. The out-parameters are written only
    // when an owner is found.
    while (owner && owner->inheritsThread)
        owner = owner->parent;
    if (owner) {
        thread = owner->owningThread;
        bridge = owner->eventBridge;
    }
    return owner;
}

void CObject::setThreadOwner(pthread_t thread, CObjectEventBridge* bridge)
{
    owningThread = thread;
    eventBridge = bridge;
    inheritsThread = false;
}

long CObject::init()
{
    if (long err = applyTemplateBody(false))
        return err;
    // Creation attributes come after the template's attributes, so they override them. Their
    // handlers are deferred until initAttrs runs the pending list.
    if (creationAttributes && !readOnly) {
        for (auto it = creationAttributes->begin(); it != creationAttributes->end(); ++it) {
            if (long err = setAttribute(it->key, it->value, false)) {
                err = ZIQ_PASS_OBJECT_ERROR(err);
                return ZIQ_PASS_OBJECT_ERROR(err);
            }
        }
    }
    state = StateInitDone;
    return 0;
}

long CObject::initAttrs()
{
    if (!readOnly) {
        if (long err = runPendingHandlers())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    state = StateAttrsDone;
    // The template's children are built only after the attribute handlers have run.
    if (long err = applyTemplateBody(true))
        return err;
    return 0;
}

long CObject::initChilds()
{
    state = StateChildsDone;
    // Objects initialised before the shared tree exists refuse changes.
    readOnly = SharedObject.get() == nullptr;
    return 0;
}

long CObject::performAddChild(CObject*)
{
    return 0;
}

// This runs the handlers deferred since the last run, and does nothing on a read-only object.
long CObject::updateState()
{
    if (!readOnly) {
        if (long err = runPendingHandlers())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

} // namespace ziq
