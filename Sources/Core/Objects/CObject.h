#pragma once
// The node of every object tree: created by class tag, named uniquely under
// its parent, holding attributes, finding other nodes by path and sending and
// listening to named events through its tree's notify server.
#include <pthread.h>

#include <cstdint>
#include <type_traits>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Text/CString.h"

namespace ziq {

class CNotifyServer;
class CPosInputStream;

// The queue of one owning thread. bridgeEvent keeps a copy of the map,
// returns without waiting, and later hands the copy to the thread owner on
// its own thread.
class CObjectEventBridge : public CCheckedObject {
public:
    ~CObjectEventBridge() override;
    virtual long bridgeEvent(CAttributeMap const& attributes) = 0;
};

// Holder of one object pointer, such as the root of the shared tree: the
// object it holds is released when the holder goes or takes another one.
template <class P>
class CObjectKeeper;

template <class T>
class CObjectKeeper<T*> {
public:
    CObjectKeeper() = default;
    CObjectKeeper(CObjectKeeper const&) = delete;
    CObjectKeeper& operator=(CObjectKeeper const&) = delete;
    ~CObjectKeeper() { reset(nullptr); }

    T* get() const { return object; }
    operator T*() const { return object; }
    T* operator->() const { return object; }
    CObjectKeeper& operator=(T* p)
    {
        reset(p);
        return *this;
    }
    // Holds p; the object held before is released after the change.
    void reset(T* p)
    {
        T* old = object;
        object = p;
        if (old && old != p)
            old->release();
    }
    // Gives the object up without releasing it.
    T* detach()
    {
        T* held = object;
        object = nullptr;
        return held;
    }

private:
    T* object = nullptr;
};

class CObject : public CCheckedObject {
public:
    class CTemplateData;

    using CreateFunction = CObject* (*)();
    using RegisterFunction = void (*)(CObjectHandlers&);

    // One registered class.
    class CObjectCreator {
    public:
        CObjectCreator() = default;
        CObjectCreator(CreateFunction create, CObjectHandlers* handlers) : create(create), handlers(handlers) {}

        CreateFunction create = nullptr;
        // The class's table, filled on its first read.
        CObjectHandlers* getHandlers() const { return &handlers->filled(); }

    private:
        CObjectHandlers* handlers = nullptr; // not owned
    };

    // Initialisation progress; code elsewhere tests "at least".
    enum State : int32_t {
        StateConstructed = 0,
        StateInitDone = 1,
        StateAttrsDone = 2,
        StateChildsDone = 3,
        StateComplete = 4,
    };

    // Class tag to creator; filled at start-up, read-only afterwards.
    static CMap<CString, CObjectCreator> Creators;
    // The table of roots and of objects whose tag has no class.
    static CObjectHandlers DefHandlers;
    // Root of the shared tree ("shared::"); null until it is built.
    static CObjectKeeper<CObject*> SharedObject;

    CObject();
    ~CObject() override;
    CObject(CObject const&) = delete;
    CObject& operator=(CObject const&) = delete;

    // --- creation and registration ---
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);
    // Registers one class with its handler table (owned by the caller, see
    // CApplication::registerClass). A tag registered before fails and keeps
    // its first class.
    static long registerCreator(CString const& tag, CreateFunction create, CObjectHandlers* handlers);

    // Creates a child by class tag (a plain object for an unknown tag), names
    // it uniquely and attaches it; runs no initialisation step. `child` is
    // written once the object exists, also when a later step fails.
    long addChild(CObject*& child, CString const& tag, CString const& name, bool isTemplate);
    // Fills the table first if it is still waiting for its first read.
    void setHandlers(CObjectHandlers* handlers);
    void setNotifyServer(CNotifyServer* server);
    int getNotifyServerId() const;
    void initRoot();
    // The thread owner of this object (itself or the nearest ancestor that
    // owns a thread) with its thread and bridge, or null.
    CObject* locateEventBridge(pthread_t& thread, CObjectEventBridge*& bridge);

    virtual long init();
    virtual long initAttrs();
    virtual long initChilds();
    // A class's hook once a child has been added.
    virtual long performAddChild(CObject* child);
    // The steps of release() and the scheme push; overrides call the base.
    virtual void removeChild(CObject* child);
    virtual void performRemoveChild(CObject* child);
    virtual void releaseBridges();
    virtual void performRelease();
    // Takes a value pushed from an attribute this object follows.
    virtual long onSchemeAttributeChange(CObject* scheme, CString const& name, CAttribute const& value);
    // Releases the child named by "sender" when it still has "sender-id".
    virtual long onReleaseChildBridged(CAttributeMap& attributes);
    static long _onReleaseChildBridged(CObject* object, CAttributeMap& attributes);
    long updateState();

    // --- attributes ---
    // The text and typed (String) setters resolve brace substitutions in the
    // text first; past MaxSubstPasses passes, or MaxSubstGrowth characters of
    // growth, they store nothing and fail. The text a live link ("{*...}")
    // brings in is the scheme attribute's value as stored and is not
    // resolved again.
    static constexpr int MaxSubstPasses = 1000;
    static constexpr int MaxSubstGrowth = 1 << 20;
    long setAttribute(CString const& name, CString const& value, bool callNow);
    // Stores text as given, without substitution. Every text from outside
    // (typed or pasted by the user, read from a file, a preset, a bank, host
    // state or an instance name) goes through here, never through setAttribute.
    long setAttributeLiteral(CString const& name, CString const& text, bool callNow);
    long setAttribute(CString const& name, char const* value, bool callNow)
    {
        return setAttribute(name, CString(value), callNow);
    }
    long setAttribute(CString const& name, CAttribute const& value, bool callNow);
    // Stores a copy of the value as it stands, without substitution: what a
    // scheme link pushes or copies arrives as its scheme object stores it.
    long setAttributeLiteral(CString const& name, CAttribute const& value, bool callNow);
    long setAttribute(CString const& name, int value, bool callNow)
    {
        return setAttributePlain<int>(name, value, callNow);
    }
    long setAttribute(CString const& name, double value, bool callNow)
    {
        return setAttributePlain<double>(name, value, callNow);
    }
    // T is int, double or void*.
    template <class T>
    long setAttributePlain(CString const& name, T value, bool callNow);
    // Each entry in name order with handlers deferred, then, with callNow,
    // the pending run.
    long setAttributes(CAttributeMap const& values, bool callNow);
    // Runs the attribute's handler now, or puts it on the pending list.
    long callAttributeHandler(CString const& name, CAttribute& value, bool callNow);

    int getIntAttribute(CString const& name) const;
    bool getBoolAttribute(CString const& name) const;
    double getDoubleAttribute(CString const& name) const;
    CString const& getStringAttribute(CString const& name) const;
    // The attribute itself, or null.
    CAttribute const* findAttribute(CString const& name) const;
    // One substitution: a name sought from this object upward (or here only),
    // or "/path attribute" sought from the object found; defaultText if none.
    CString const& getSubstAttr(CString const& expression, CString const& setAttrName, CString const& defaultText,
                                bool ownOnly);

    // --- scheme links: attributes that follow another object's ---
    // Links attribute attrName to "<scheme object> <its attribute>" and
    // returns that attribute's present text; no link when it cannot be made.
    CString const& attachScheme(CString const& attrName, CString const& linkText);
    // Links the whole object, or "a" / "a=b" pairs, and copies the values.
    long processSchemeAttribute(CString const& linkText, bool callNow);
    // Hands a stored value to the objects that follow it; a push that comes
    // back round to an attribute still being pushed fails.
    long updateSchemedObjects(CString const& name, CAttribute const& value);

    // --- release: links, children last first, the parent, then delete ---
    void release();
    // Drops the entry the child was filed under, whatever its name is now.
    // The child stays among the children, answering to no name, until
    // refileNamedChild gives its name back.
    void removeNamedChild(CObject* child);
    // Files the child again under the base name and number it was filed
    // under; false, and nothing changed, when another child holds them now.
    bool refileNamedChild(CObject* child);
    // Moves the child to index among the children (clamped to the ends); the
    // others keep their order.
    void moveChild(CObject* child, int index);

    // --- paths ---
    CObject* findObjectInternal(CString const& path) const;
    CObject* findObject(CString const& path) { return findObjectInternal(path); }
    CObject* getNamedChild(CString const& segment) const;
    CString buildObjectName(CString const& path) const;
    void expandObjectName(CString const& path, CString& out);
    bool descendsFrom(CString const& name) const;
    bool descendsFromOrEqual(CString const& name) const;

    // --- events ---
    long runEvent(CString const& eventName);
    long runEvent(CString const& eventName, CAttributeMap& attributes);
    long sendEvent(CString const& eventName, bool alwaysQueue);
    long sendEvent(CString const& eventName, CAttributeMap& attributes, bool alwaysQueue);
    void listenObject(CString const& objectName, CString const& eventName, CString const& handlerName);
    void unlistenObject(CString const& objectName, CString const& eventName);
    void unlistenAll();
    // Any thread: queues the event for this object's thread owner, which runs
    // it later on its own thread; nothing happens without an owner. The map
    // gains "sender", "listener", "listener-id" and "listener-proc".
    void runEventBridged(CString const& senderName, CString const& eventName, CAttributeMap& attributes);
    // Any thread: asks the parent to release this object later, on the
    // parent's thread.
    void releaseBridged();

    // --- definition documents ---
    struct CXMLCursor;
    class CStringMap;
    // Node records nest at most this deep in one document or template body.
    static constexpr int MaxDocumentDepth = 256;
    // Loads the embedded document of that name into this object. Only
    // registered resources are read: a name that is none is refused, never
    // opened as a file.
    long loadXMLData(CString const& name, bool doInit);
    // Loads a document file, for tools and tests.
    long loadXMLDataFile(CString const& path, bool doInit);
    // Loads from a stream. What the tree keeps of the document (the string
    // pool, template bodies) is copied, so the stream's bytes may go as soon
    // as it returns; only the module's own resources are read in place.
    long loadXMLDataFrom(CPosInputStream& stream, bool doInit);
    // Builds the node record at the cursor onto this object.
    long loadXMLDataInner(CXMLCursor& cursor, CStringMap* strings, bool inPlace, bool doInit, bool skipTag,
                          bool skipAttributes, bool skipChildren);

    // --- run-time templates ---
    // This object's template map and its ancestors', then the shared root's.
    CObject* findTemplate(CString const& name) const;
    bool isTemplateAvailable(CString const& name) const { return findTemplate(name) != nullptr; }
    CTemplateData* getTemplateRecord() const { return templateRecord.get(); }
    CObject* getTemplateMadeFrom() const { return templateMadeFrom; }
    CMap<CString, cptr<CObject*>> const& getTemplateMap() const { return templateMap; }

    // --- typed lookup and creation (CObjectCreate.h) ---
    // T is a pointer type; out is null after a failed class check.
    template <class T>
    long findObjectByAttr(cptr<T>& out, CString const& attributeName, bool required) const;
    template <class T>
    long findObjectChecked(cptr<T>& out, CString const& path) const;
    // Creates and initialises a child of class T, from the run-time template
    // of that name when there is one.
    template <class T>
    long createChild(T*& out, CString const& tagName, CString const& name, bool templateRequired,
                     CAttributeMap const* creationAttributeMap, CAttributeMap const* attributeMap);
    template <class T>
    long createChild(cptr<T*>& out, CString const& tagName, CString const& name, bool templateRequired,
                     CAttributeMap const* creationAttributeMap, CAttributeMap const* attributeMap)
    {
        return createChild<T>(out.ref(), tagName, name, templateRequired, creationAttributeMap, attributeMap);
    }

    // --- the node ---
    CString const& getFullName() const { return fullName; }
    CString const& getTag() const { return tag; }
    CObject* getParent() const { return parent; }
    CObject* getRoot() const { return root; }
    int getId() const { return id; }
    // Process-wide creation number, never reused: tells a new object from a
    // released one that had the same address, also where ids are all -1.
    uint64_t getSerial() const { return serial; }
    int getState() const { return state; }
    void setState(int value) { state = value; }
    bool isReadOnly() const { return readOnly; }
    bool isShortcut() const { return shortcut; }
    CNotifyServer* getNotifyServer() const { return notifyServer; }
    int getChildCount() const { return children.getItemCount(); }
    CObject* getChild(int index) const { return children[index]; }
    CAttributeMap const& getAttributes() const { return attributes; }
    // Where the parent filed this object among its named children; removal
    // goes by this key, whatever "name" holds by then.
    CString const& getFiledBaseName() const { return filedBaseName; }
    int getFiledNumber() const { return filedNumber; }
    // The name the filed base name and number give: "base" or "base#n".
    CString getFiledName() const;

protected:
    // Makes this object a thread owner; only the thread-owner class calls it,
    // once, when it is created.
    void setThreadOwner(pthread_t thread, CObjectEventBridge* bridge);

    // The deferred handlers, most recent deferral first.
    long runPendingHandlers();

    CMap<CString, CAttributeHandler> const* attributeHandlers = nullptr;
    CAttributeMap attributes;
    CAttribute* pendingList = nullptr;         // through CAttribute::pendingLink
    CInitArray<cptr<CObject*>, 32> children;   // creation order; not owned
    CObjectEventBridge* eventBridge = nullptr; // only at a thread owner; not owned
    CMap<CString, CEventHandler> const* eventHandlers = nullptr;
    CString fullName;
    int32_t state = StateConstructed;
    bool readOnly = false;
    bool shortcut = false; // lookups follow this object's "target"
    CPtrKeeper<CTemplateData*> templateRecord;
    CAttributeMap const* creationAttributes = nullptr; // not owned
    CObject* templateMadeFrom = nullptr;
    CMap<CString, int> nameCounters;
    CMap<CString, CMap<int, cptr<CObject*>>> namedChildren;
    CString filedBaseName;
    int32_t filedNumber = 0;
    // Object name, then event name, to the handler registered for it.
    CMap<CString, CMap<CString, CEventHandler>> listenedEvents;
    CNotifyServer* notifyServer = nullptr; // owned by a root
    CObject* parent = nullptr;
    CObject* root = nullptr;
    int32_t id = -1;
    uint64_t serial;
    CString tag;
    CMap<CString, cptr<CObject*>> templateMap;
    pthread_t owningThread{};
    bool inheritsThread = true;
    // Objects that follow this one's attributes, with their name pairs.
    CMap<cptr<CObject*>, CMap<CString, CString>> schemedObjects;
    // Objects whose attributes this one follows.
    CMap<cptr<CObject*>, int> schemeObjects;

private:
    // The load of a whole document; moduleBytes: the stream's bytes last as
    // long as the module, so template bodies may point into them.
    long loadDocument(CPosInputStream& stream, bool doInit, bool moduleBytes);
    // Walks the template body this object was made from: its attributes, or
    // its children.
    long applyTemplateBody(bool children);
    // A template record read at the cursor, held by this object.
    long loadTemplateRecord(CXMLCursor& cursor, CStringMap* strings, bool inPlace);
    // The steps of the typed members that need no type.
    long lookUpByAttr(CString const& attributeName, bool required, CObject*& found) const;
    long lookUpChecked(CString const& path, CObject*& found) const;
    long incompatibleByAttr(CString const& attributeName) const;
    long incompatibleChecked(CString const& path) const;
    long requireTemplate(CString const& tagName, bool templateRequired) const;
    long refuseChild(CObject* child, CString const& tagName, CString const& name);
    long finishChild(CObject* child, CAttributeMap const* creationAttributeMap, CAttributeMap const* attributeMap);

    // Files child under its base name and a free number; returns its name.
    CString fileNamedChild(CObject* child, CString const& requestedName);
    // The frame shared by every setter: store, then the handler step.
    template <class Store>
    long setAttributeFrame(CString const& name, bool callNow, Store const& store);
    // The start of a path walk and the index of its first character to scan.
    CObject* pathStart(CString const& path, int& first) const;
    // Resolves the brace pairs of text in place for attribute name.
    long substituteText(CString const& name, CString& text);
    CObject* findSchemeObject(CString const& part);
    bool isPushing(CString const& name) const;

    // The attribute pushes running on this object, innermost first.
    struct CSchemePush {
        CString const* name;
        CSchemePush const* next;
    };
    CSchemePush const* schemePushes = nullptr;
};

// Passes a failure up one level with this file's call-chain line and the
// object's full name; for members of CObject and its classes.
#define ZIQ_PASS_OBJECT_ERROR(code) (::ziq::createErrorCode((code), ZIQ_SOURCE_PATH, __LINE__, this->getFullName()))

template <class Store>
long CObject::setAttributeFrame(CString const& name, bool callNow, Store const& store)
{
    if (readOnly || name.isEmpty())
        return 0;
    CAttribute& value = attributes.insertNode(name)->value;
    store(value);
    if (long err = callAttributeHandler(name, value, callNow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!schemedObjects.isEmpty()) {
        if (long err = updateSchemedObjects(name, value))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

template <class T>
long CObject::setAttributePlain(CString const& name, T value, bool callNow)
{
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, double> || std::is_same_v<T, void*>,
                  "plain attribute values are int, double or void*");
    return setAttributeFrame(name, callNow, [value](CAttribute& a) { a = value; });
}

} // namespace ziq

#include "Core/Objects/CObjectCreate.h"
