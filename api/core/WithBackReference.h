#pragma once

// An optional, non-owning link from an API object to one observer that wants to
// hear when the object is destroyed. The link is a checked handle: when the
// observer dies first, the object simply has no back reference any more.
//
// Few objects ever have a back reference, so the links live in one table
// beside the objects rather than in each of them.
//
// Threads: the thread that owns the object (the interpreter's); objects owned
// by different threads may be linked and destroyed at the same time.

#include "api/core/Proxy.h"

namespace API {

class WithBackReference {
public:
    // Observer of one or more objects; does not own them.
    class AbstractBackReference : public proxy::Proxiable<AbstractBackReference> {
    public:
        AbstractBackReference() = default;
        virtual ~AbstractBackReference() = default;

        // Called from the destructor of an object that refers to this observer,
        // while that object's WithBackReference part still exists (its derived
        // parts are already gone). Must not throw: it runs inside a destructor.
        virtual void OnDestroy(WithBackReference* object);
    };

    WithBackReference() = default;
    // Tells a live back reference through OnDestroy.
    virtual ~WithBackReference();
    WithBackReference(const WithBackReference&) = delete;
    WithBackReference& operator=(const WithBackReference&) = delete;

    // True while a back reference is set and alive.
    bool HasBackReference() const noexcept;

    // Throws std::logic_error "Proxy Subject is null." when none is set or it died.
    AbstractBackReference* GetAbstractBackReference();
    const AbstractBackReference* GetAbstractBackReference() const;

    // Replaces the back reference; null clears it. Not owned.
    void SetBackReference(AbstractBackReference* reference);
};

} // namespace API
