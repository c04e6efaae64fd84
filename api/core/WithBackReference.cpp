#include "api/core/WithBackReference.h"

namespace API {

void WithBackReference::AbstractBackReference::OnDestroy(WithBackReference*) {}

WithBackReference::~WithBackReference()
{
    // The handle is checked, so an observer destroyed before us is not called.
    if (AbstractBackReference* reference = fBackReference.TryGet()) {
        reference->OnDestroy(this);
    }
}

bool WithBackReference::HasBackReference() const noexcept { return !fBackReference.IsNull(); }

WithBackReference::AbstractBackReference* WithBackReference::GetAbstractBackReference()
{
    return fBackReference.Get();
}

const WithBackReference::AbstractBackReference* WithBackReference::GetAbstractBackReference() const
{
    return fBackReference.Get();
}

void WithBackReference::SetBackReference(AbstractBackReference* reference)
{
    if (reference == fBackReference.TryGet()) {
        return;
    }
    fBackReference = proxy::Proxy<AbstractBackReference>(reference);
}

} // namespace API
