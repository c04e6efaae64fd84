#include "api/core/MetaData.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

namespace API {

namespace {

// Object names are few (about one per class) and objects many: each name is
// kept once. Deliberately never destroyed, like every static a node may reach
// while statics are torn down at exit; nodes may be built on any thread.
const std::string* InternedName(const std::string& name)
{
    static std::mutex mutex;
    static auto* names = new std::unordered_set<std::string>;
    const std::scoped_lock lock(mutex);
    return &*names->insert(name).first;
}

} // namespace

MetaData::MetaData(MetaData* parent, const std::string& objectName)
    : fParent(parent), fObjectName(InternedName(objectName))
{
    if (fParent) {
        fParent->RegisterChild(this);
    }
}

MetaData::~MetaData()
{
    if (fParent) {
        fParent->UnregisterChild(this);
    }
    // Normally empty: parents drop their children first. A child kept alive by
    // another owner must not later unregister itself from freed memory.
    for (MetaData* child : fChildren) {
        child->fParent = nullptr;
    }
}

void MetaData::RegisterChild(MetaData* child)
{
    if (std::find(fChildren.begin(), fChildren.end(), child) != fChildren.end()) {
        throw std::runtime_error("RegisterChild: object already registered.");
    }
    fChildren.push_back(child);
}

void MetaData::UnregisterChild(MetaData* child)
{
    const auto found = std::find(fChildren.begin(), fChildren.end(), child);
    if (found != fChildren.end()) {
        fChildren.erase(found);
    }
}

const AttributeTable& MetaData::DescriptionAttributes() const { return AttributeTable::Empty(); }

MetaData::AttributeGetters MetaData::GetAttributeGetters() const
{
    AttributeGetters getters;
    for (const AttributeTable::Entry* entry : DescriptionAttributes().Entries()) {
        if (!entry->condition || entry->condition(*this)) {
            getters.emplace_hint(getters.end(), entry->name, [entry, this] { return entry->text(*this); });
        }
    }
    return getters;
}

} // namespace API
