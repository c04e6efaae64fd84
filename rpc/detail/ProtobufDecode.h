#pragma once

// Decoding of a value tree through the protobuf library's own parser and the
// generated PbMessage class. Not used on the live path (rpc/Serialization.h
// decodes directly, several times faster); kept as the reference that the
// direct decoder is checked against by tests and the differential fuzz target.

#include <string>

#include "rpc/RecursiveAttribute.h"

namespace Korbalux::RPC::Detail {

// Same contract as Deserialize (rpc/Serialization.h): replaces `out`, leaves it
// unchanged on failure, throws std::runtime_error "Failed to deserialize message."
void DeserializeWithProtobuf(const std::string& bytes, RecursiveAttribute& out);

} // namespace Korbalux::RPC::Detail
