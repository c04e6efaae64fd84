#pragma once

// The base of every API object: a node of the object tree with description
// attributes (MetaData), an optional back reference, a registration in the
// live-object registry (LeakChecker) and checked handles (proxy::Proxy).
//
// A concrete class derives first from AbstractObject (or an abstract API class
// derived from it), then from Korbalux::RPC::ClientObject<T> when it has a server
// counterpart, and last from proxy::Proxiable<T> with T the class itself.
//
// Life of an object: the parent creates it (new T(parent, ...)), wraps it in an
// API::ChildObject<T> and calls Initialize (MakeChildObject does all three);
// Finalize is called once, by the handle's deleter, right before deletion.
// Scripts get plain pointers and never own objects; proxy::Proxy<AbstractObject>
// or proxy::Proxy<T> tells whether such a pointer still refers to a live object.
//
// Threads: the interpreter's thread builds, uses and destroys objects.

#include <cstdint>
#include <string>

#include "api/core/DescriptionFormat.h"
#include "api/core/MetaData.h"
#include "api/core/Proxy.h"
#include "api/core/WithBackReference.h"
#include "common/InstanceCounter.h"

namespace API {

// Marks an AbstractObject whose RefreshImpl makes children that fetch what
// they hold as they are made (a result its refresh makes anew in place of the
// one before): its refresh's walk leaves a child made meanwhile to the next
// Refresh, so that the child is fetched once.
class RefreshMakesFetchedChildren {
public:
    virtual ~RefreshMakesFetchedChildren() = default;
};

// What every object of the API shares: its place in the object tree
// (ParentGet), its description (DescriptionGet) and Refresh, which fetches anew
// what it reports. A script gets each object from the method that makes or
// lists it; a call on an object already destroyed raises ReferenceError.
class AbstractObject : public MetaData,
                       public WithBackReference,
                       public CountedInstance,
                       public proxy::Proxiable<AbstractObject> {
public:
    // A null parent makes a tree root. A non-null parent lists the object among
    // its children at once.
    AbstractObject(AbstractObject* parent, const std::string& objectName);
    AbstractObject(AbstractObject& parent, const std::string& objectName);
    ~AbstractObject() override;
    AbstractObject(const AbstractObject&) = delete;
    AbstractObject& operator=(const AbstractObject&) = delete;

    // Overrides finish what the constructor could not (requests that need the
    // object complete) and call the base, which returns true. Failures are
    // exceptions, never false. Description attributes are not set up here:
    // they come from the class's table (DescriptionAttributes).
    virtual bool Initialize() = 0;
    // Overrides send the object's destroy command where the server needs one,
    // drop the object's children, release private state and return the base's
    // result. Exceptions are logged and swallowed by the handle's deleter.
    virtual bool Finalize() = 0;

    // Fetches this object's own data from its server; the default does nothing.
    virtual void RefreshImpl();

    // Fetches this object's data from its server, then refreshes each child's
    // subtree in turn, depth first. The children are those the object holds
    // once its own data came (those it held before, where fetching its data
    // makes new children that fetch their own as they are made); a child that
    // a sibling's refresh destroyed meanwhile is skipped, one added meanwhile
    // waits for the next Refresh. The first error stops the walk and is raised.
    void Refresh();

    // The tree parent, or null for a root or a parent that is no AbstractObject;
    // sends nothing. Scripts get it as its own class (a stream's parent is a
    // BurstmillPort).
    AbstractObject* ParentGet();
    const AbstractObject* ParentGet() const;

    // Refreshes the subtree, then describes it as text: each object's name and
    // attributes in braces, its children nested within, two blanks further
    // in a level; an attribute that cannot be read shows "(unavailable)" or
    // its error in place of its value. Refresh errors are raised. Every format
    // gives the plain text.
    std::string DescriptionGet(DescriptionFormat format = DescriptionFormat::PlainText);

protected:
    // Process-wide sequence number, from 0 in construction order, never reused.
    std::uint64_t ObjectIdGet() const noexcept { return fObjectId; }

private:
    const std::uint64_t fObjectId;
};

} // namespace API
