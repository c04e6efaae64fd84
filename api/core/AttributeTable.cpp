/*
 * Flattens a chain of attribute tables into one name-sorted list as each table is built, keeping
 * for a repeated name the entry nearest the new table, and writes lists of texts as attribute
 * values.
 */
#include "api/core/AttributeTable.h"

#include <algorithm>
#include <map>
#include <string_view>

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

const AttributeTable& AttributeTable::Empty()
{
    static const AttributeTable empty(nullptr, {});
    return empty;
}

// Merged once here, so printing a description only walks a ready list.
AttributeTable::AttributeTable(const AttributeTable* base, std::vector<Entry> own) : fOwn(std::move(own))
{
    // Keys are views of the entries' own names, so those entries must stay in place while the map
    // is used.
    std::map<std::string_view, const Entry*> byName;
    if (base) {
        for (const Entry* entry : base->fMerged) {
            byName[entry->name] = entry;
        }
    }
    // Own entries go in after the base's, so assignment replaces an inherited pointer of the same
    // name.
    for (const Entry& entry : fOwn) {
        byName[entry.name] = &entry;
    }
    fMerged.reserve(byName.size());
    for (const auto& [name, entry] : byName) {
        fMerged.push_back(entry);
    }
}

} // namespace API
