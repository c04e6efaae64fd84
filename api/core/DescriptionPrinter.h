#pragma once

// The plain-text description of an object tree, as DescriptionGet returns it:
//
//     <indent><object name>: {
//     <indent>  <attribute>: <text>          (attributes in byte-wise name order)
//     <nested children, indented two more blanks per level>
//     <indent>}
//
// An empty attribute text reads "(empty)". A getter that throws does not stop
// the printing: CounterUnavailable reads "(unavailable)", an API or RPC error
// "(Error: <message>)", any other std::exception "(Caught exception: <what>)".
// A conditional attribute whose condition does not hold is left out; one whose
// condition throws shows that failure the same way.
// Anything not derived from std::exception leaves print() at once.
//
// Threads: the thread that owns the tree.

#include <cstdint>
#include <ostream>
#include <string>

#include "api/core/MetaData.h"

namespace API {

class AbstractMetaDataPrinter {
public:
    // The node must outlive the printer. Level 0 is the node DescriptionGet was called on.
    AbstractMetaDataPrinter(const MetaData* node, std::uint32_t level);
    virtual ~AbstractMetaDataPrinter() = default;
    AbstractMetaDataPrinter(const AbstractMetaDataPrinter&) = delete;
    AbstractMetaDataPrinter& operator=(const AbstractMetaDataPrinter&) = delete;

    // Writes the node and its subtree; returns `out`.
    virtual std::ostream& print(std::ostream& out) = 0;

protected:
    const MetaData* fNode;
    std::uint32_t fLevel;
    // Two blanks per level.
    std::string fUnit;
    std::string fIndent;
};

class MetaDataPlainTextPrinter : public AbstractMetaDataPrinter {
public:
    MetaDataPlainTextPrinter(const MetaData* node, std::uint32_t level);
    std::ostream& print(std::ostream& out) override;
};

} // namespace API
