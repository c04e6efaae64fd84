/*
 * Implements an identifier that holds a 64-bit number, a string or nothing, with kind_ telling
 * which member may be read. Strings sit in a counted, immutable block that several ids can share.
 * Packing goes through the checked accessors, which throw std::bad_cast on the wrong kind, so an
 * empty id cannot be packed. Unpacking lets the node's own kind pick the visitor overload that
 * fills the result.
 */
#include "rpc/RemoteId.h"

#include <atomic>
#include <typeinfo>

namespace Korbalux::RPC {

class RemoteId::Text {
public:
    explicit Text(std::string text) : value(std::move(text)) {}

    // Relaxed to add (the adder already holds a count); acquire-release to drop,
    // so that the last owner sees every other owner's reads done before it frees.
    mutable std::atomic<std::size_t> owners{1};
    const std::string value;
};

// The new block's count of 1 already stands for this id, so shareText() is not called.
RemoteId::RemoteId(std::string value) : text_(new Text(std::move(value))), kind_(Kind::String) {}

// Overwrites text_ without dropping an earlier block and leaves kind_ alone; the caller has to
// deal with both.
void RemoteId::shareText(const Text* text) noexcept
{
    text->owners.fetch_add(1, std::memory_order_relaxed);
    text_ = text;
}

// Reads text_ without a check, so it may be called only while this id holds a text. Afterwards
// text_ may dangle and must be replaced or ignored.
void RemoteId::dropText() noexcept
{
    if (text_->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete text_;
    }
}

RemoteId& RemoteId::operator=(RemoteId&& other) noexcept
{
    if (this != &other) {
        releaseText();
        takeFrom(other);
    }
    return *this;
}

// The kind is tested before text_ is touched. The reference points into the shared block and is
// valid only while some id holds it.
const std::string& RemoteId::checkedText() const
{
    if (kind_ != Kind::String) {
        throw std::bad_cast();
    }
    return text_->value;
}

long long RemoteId::asInt64() const
{
    if (kind_ != Kind::Int64) {
        throw std::bad_cast();
    }
    return number_;
}

std::string RemoteId::asString() const { return checkedText(); }

// Never throws std::bad_cast, unlike asString(). The number 42 and the string "42" print alike, so
// the result does not reveal the kind.
std::string RemoteId::toString() const
{
    switch (kind_) {
    case Kind::Int64:
        return std::to_string(number_);
    case Kind::String:
        return text_->value;
    case Kind::Empty:
        break;
    }
    return "RemoteId()";
}

RecursiveAttribute RemoteId::pack() const
{
    if (kind_ == Kind::Int64) {
        return Pack(number_);
    }
    // An empty id also arrives here and is refused by checkedText().
    return Pack(checkedText());
}

// This id's kind fixes the node's kind, and each listed id must match it: a list of 7 and "a"
// throws at the second.
RecursiveAttribute RemoteId::pack_many(const std::vector<RemoteId>& ids) const
{
    if (kind_ == Kind::Int64) {
        std::vector<long long> numbers;
        numbers.reserve(ids.size());
        for (const RemoteId& id : ids) {
            numbers.push_back(id.asInt64());
        }
        return Pack(std::move(numbers));
    }
    checkedText(); // an empty first id is refused like any other
    std::vector<std::string> texts;
    texts.reserve(ids.size());
    for (const RemoteId& id : ids) {
        texts.push_back(id.checkedText());
    }
    return Pack(std::move(texts));
}

// Orders by kind first and by value within a kind, so mixed ids sort consistently. As numbers 9
// precedes 10, but as strings "10" precedes "9".
bool operator<(const RemoteId& a, const RemoteId& b)
{
    if (a.kind_ != b.kind_) {
        return a.kind_ < b.kind_;
    }
    switch (a.kind_) {
    case RemoteId::Kind::Int64:
        return a.number_ < b.number_;
    case RemoteId::Kind::String:
        return a.text_->value < b.text_->value; // std::string compares bytes as unsigned char
    case RemoteId::Kind::Empty:
        break;
    }
    return false;
}

bool operator==(const RemoteId& a, const RemoteId& b)
{
    if (a.kind_ != b.kind_) {
        return false;
    }
    switch (a.kind_) {
    case RemoteId::Kind::Int64:
        return a.number_ == b.number_;
    case RemoteId::Kind::String:
        // Ids sharing one block match by pointer; equal strings built separately need the full
        // comparison.
        return a.text_ == b.text_ || a.text_->value == b.text_->value;
    case RemoteId::Kind::Empty:
        break;
    }
    return true;
}

std::ostream& operator<<(std::ostream& os, const RemoteId& id) { return os << id.toString(); }

RecursiveAttribute Pack(const RemoteId& id) { return id.pack(); }

RecursiveAttribute Pack(const std::vector<RemoteId>& ids)
{
    // With no first id to choose a kind, the result is an int node without elements.
    if (ids.empty()) {
        return RecursiveAttribute();
    }
    return ids.front().pack_many(ids);
}

RecursiveAttribute Pack(std::vector<RemoteId>&& ids) { return Pack(static_cast<const std::vector<RemoteId>&>(ids)); }

void Unpack(const RecursiveAttribute& in, RemoteId& out)
{
    // The wrapper refers to the visitor and the visitor is given out, so all three must last
    // through apply(), which throws on an empty handle before calling the visitor.
    RemoteId::UnpackVisitor visitor(out);
    RecursiveAttribute::GenericVisitorWrapper<RemoteId::UnpackVisitor> wrapper(visitor);
    in.apply(wrapper);
}

void Unpack(const RecursiveAttribute& in, std::vector<RemoteId>& out)
{
    RemoteId::UnpackVisitor_Multi visitor(out);
    RecursiveAttribute::GenericVisitorWrapper<RemoteId::UnpackVisitor_Multi> wrapper(visitor);
    in.apply(wrapper);
}

} // namespace Korbalux::RPC
