#pragma once

// A tree node described by whatever attribute table a test hands it, for tests
// of the description machinery without an API class around it.

#include <string>

#include "api/core/MetaData.h"

namespace API::Testing {

class DescribedNode : public MetaData {
public:
    // The table must outlive the node.
    DescribedNode(MetaData* parent, const std::string& name, const AttributeTable& table)
        : MetaData(parent, name), fTable(&table)
    {
    }

    const AttributeTable& DescriptionAttributes() const override { return *fTable; }

private:
    const AttributeTable* fTable;
};

} // namespace API::Testing
