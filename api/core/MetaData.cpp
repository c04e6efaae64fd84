#include "api/core/MetaData.h"

#include <algorithm>
#include <stdexcept>

namespace API {

namespace Detail {

void WriteAttributeValue(std::ostream& out, const std::vector<std::string>& values)
{
    const char* separator = "";
    for (const std::string& value : values) {
        out << separator << value;
        separator = ", ";
    }
}

} // namespace Detail

MetaData::MetaData(MetaData* parent, const std::string& objectName) : fParent(parent), fObjectName(objectName)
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

void MetaData::RegisterAttributeImpl(const std::string& name, AttributeGetter getter)
{
    fAttributes[name] = std::move(getter);
}

void MetaData::UnregisterAttribute(const std::string& name) { fAttributes.erase(name); }

} // namespace API
