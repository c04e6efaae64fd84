#include "api/core/WithBackReference.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace API {

namespace {

using Links = std::unordered_map<const WithBackReference*, proxy::Proxy<WithBackReference::AbstractBackReference>>;

// Deliberately never destroyed: objects owned by statics may die after it would.
struct LinkTable {
    std::mutex mutex;
    Links links;
    // Read without the lock: an object destroyed while no link exists anywhere
    // (the usual case) never takes it.
    std::atomic<std::size_t> size{0};
};

LinkTable& Table()
{
    static auto* table = new LinkTable;
    return *table;
}

proxy::Proxy<WithBackReference::AbstractBackReference> Find(const WithBackReference* object)
{
    LinkTable& table = Table();
    if (table.size.load(std::memory_order_acquire) == 0) {
        return {};
    }
    const std::scoped_lock lock(table.mutex);
    const auto found = table.links.find(object);
    return found == table.links.end() ? proxy::Proxy<WithBackReference::AbstractBackReference>() : found->second;
}

} // namespace

void WithBackReference::AbstractBackReference::OnDestroy(WithBackReference*) {}

// The observer hears while the link still exists (HasBackReference holds),
// outside the lock so that it may ask or change links; then the link goes with
// the object, and another object built later at its address starts without one.
WithBackReference::~WithBackReference()
{
    LinkTable& table = Table();
    if (table.size.load(std::memory_order_acquire) == 0) {
        return;
    }
    // The handle is checked, so an observer destroyed before us is not called.
    if (AbstractBackReference* observer = Find(this).TryGet()) {
        observer->OnDestroy(this);
    }
    const std::scoped_lock lock(table.mutex);
    table.links.erase(this);
    table.size.store(table.links.size(), std::memory_order_release);
}

bool WithBackReference::HasBackReference() const noexcept { return !Find(this).IsNull(); }

WithBackReference::AbstractBackReference* WithBackReference::GetAbstractBackReference() { return Find(this).Get(); }

const WithBackReference::AbstractBackReference* WithBackReference::GetAbstractBackReference() const
{
    return Find(this).Get();
}

void WithBackReference::SetBackReference(AbstractBackReference* reference)
{
    LinkTable& table = Table();
    const std::scoped_lock lock(table.mutex);
    if (reference) {
        table.links[this] = proxy::Proxy<AbstractBackReference>(reference);
    } else {
        table.links.erase(this);
    }
    table.size.store(table.links.size(), std::memory_order_release);
}

} // namespace API
