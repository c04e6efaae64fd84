#include "api/core/MetaData.h"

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
    // The node that lists this one, not the parent: a detached child may
    // outlive its parent.
    if (fListedBy) {
        fListedBy->UnregisterChild(this);
    }
    // Normally empty: parents drop their children first. A child kept alive by
    // another owner must not later unregister itself from freed memory.
    for (MetaData* child : fChildren) {
        if (child) {
            child->fParent = nullptr;
            child->fListedBy = nullptr;
            child->fPlace = kUnlisted;
        }
    }
}

void MetaData::RegisterChild(MetaData* child)
{
    if (child->fListedBy != nullptr) {
        throw std::runtime_error("RegisterChild: object already registered.");
    }
    fChildren.push_back(child);
    child->fListedBy = this;
    child->fPlace = fChildren.size() - 1;
}

void MetaData::UnregisterChild(MetaData* child)
{
    if (child == nullptr || child->fListedBy != this) {
        return;
    }
    fChildren[child->fPlace] = nullptr;
    child->fListedBy = nullptr;
    child->fPlace = kUnlisted;
    ++fHoles;
    // Children usually go last first or first first: trailing holes go at
    // once, and the list is closed up before the holes outnumber the children,
    // so it never holds more than twice what is listed.
    while (!fChildren.empty() && fChildren.back() == nullptr) {
        fChildren.pop_back();
        --fHoles;
    }
    if (fHoles > fChildren.size() / 2) {
        CloseHoles();
    }
}

void MetaData::CloseHoles() const noexcept
{
    std::size_t kept = 0;
    for (MetaData* child : fChildren) {
        if (child) {
            child->fPlace = kept;
            fChildren[kept++] = child;
        }
    }
    fChildren.resize(kept);
    fHoles = 0;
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
