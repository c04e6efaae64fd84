#pragma once

// Identity of one server-side object: a signed 64-bit number or a byte string,
// chosen by the server. The client only stores, compares, prints and sends it back.
//
// A RemoteId is a value of 16 bytes. A number is held inline: making, copying
// and dropping it touch no heap and no shared counter. A text is one immutable
// block shared by its copies through an atomic count. Either kind may be copied
// between the caller's thread and a connection's I/O thread and compared or
// printed without a lock.
//
// Ordering (a strict weak order; maps keyed by RemoteId rely on it):
//   empty id < every string id < every int64 id;
//   int64 ids compare as signed numbers, string ids byte-wise as unsigned bytes.
// Two ids are equal only when they are of the same kind with the same value.

#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "rpc/RecursiveAttribute.h"

namespace Korbalux::RPC {

class RemoteId {
public:
    // Visitors that read one id, or append a list of ids, from an INT64 or STRING
    // node. A node of another kind is no error: the target is left as it was.
    class UnpackVisitor;
    class UnpackVisitor_Multi;

    RemoteId() noexcept : number_(0) {}
    explicit RemoteId(long long value) noexcept : number_(value), kind_(Kind::Int64) {}
    explicit RemoteId(std::string value);

    // A moved-from id is empty, whatever its kind.
    RemoteId(const RemoteId& other) noexcept { shareFrom(other); }
    RemoteId(RemoteId&& other) noexcept { takeFrom(other); }
    // In the header: arrivals copy ids per packet.
    RemoteId& operator=(const RemoteId& other) noexcept
    {
        if (this != &other) {
            releaseText();
            shareFrom(other);
        }
        return *this;
    }
    RemoteId& operator=(RemoteId&& other) noexcept;
    ~RemoteId() { releaseText(); }

    bool isInt64() const noexcept { return kind_ == Kind::Int64; }
    bool isString() const noexcept { return kind_ == Kind::String; }
    // Both throw std::bad_cast for an id of the other kind or an empty id.
    long long asInt64() const;
    std::string asString() const;

    // The number in decimal, the text unchanged, or "RemoteId()" for an empty id.
    std::string toString() const;

    // Throws std::bad_cast for an empty id: only ids a server handed out are sent.
    RecursiveAttribute pack() const;
    RecursiveAttribute pack_many(const std::vector<RemoteId>& ids) const;

    friend bool operator<(const RemoteId& a, const RemoteId& b);
    friend bool operator==(const RemoteId& a, const RemoteId& b);

private:
    class Text;

    // Declared in the order ids sort by kind.
    enum class Kind : unsigned char { Empty, String, Int64 };

    // Both fill an id that holds nothing (just built, or just released).
    void shareFrom(const RemoteId& other) noexcept
    {
        if (other.kind_ == Kind::String) {
            shareText(other.text_);
        } else {
            number_ = other.number_;
        }
        kind_ = other.kind_;
    }
    void takeFrom(RemoteId& other) noexcept
    {
        if (other.kind_ == Kind::String) {
            text_ = other.text_;
        } else {
            number_ = other.number_;
        }
        kind_ = other.kind_;
        other.kind_ = Kind::Empty;
        other.number_ = 0;
    }
    // Out of line and only for text: numbers never leave the header.
    void shareText(const Text* text) noexcept;
    void releaseText() noexcept
    {
        if (kind_ == Kind::String) {
            dropText();
        }
    }
    void dropText() noexcept;
    // The text of a String id; std::bad_cast for any other.
    const std::string& checkedText() const;

    union {
        long long number_;
        const Text* text_; // owns one count of the block
    };
    Kind kind_ = Kind::Empty;
};

std::ostream& operator<<(std::ostream& os, const RemoteId& id);

class RemoteId::UnpackVisitor {
public:
    explicit UnpackVisitor(RemoteId& target) : target_(target) {}
    void operator()(const std::vector<long long>& values) { target_ = RemoteId(values.at(0)); }
    void operator()(const std::vector<std::string>& values) { target_ = RemoteId(values.at(0)); }
    void operator()(const std::vector<int>&) {}
    void operator()(const std::vector<double>&) {}
    void operator()(const std::vector<RecursiveAttribute>&) {}

private:
    RemoteId& target_;
};

class RemoteId::UnpackVisitor_Multi {
public:
    // Appends to whatever `target` already holds.
    explicit UnpackVisitor_Multi(std::vector<RemoteId>& target) : target_(target) {}
    void operator()(const std::vector<long long>& values) { append(values); }
    void operator()(const std::vector<std::string>& values) { append(values); }
    // A node of another kind is the empty list only when it holds nothing: one
    // holding numbers or children names no object, and taking it for "none"
    // would hide a reply that says something else.
    void operator()(const std::vector<int>& values) { requireEmpty(values); }
    void operator()(const std::vector<double>& values) { requireEmpty(values); }
    void operator()(const std::vector<RecursiveAttribute>& values) { requireEmpty(values); }

private:
    template <typename T>
    static void requireEmpty(const std::vector<T>& values)
    {
        if (!values.empty()) {
            throw std::bad_cast();
        }
    }

    template <typename T>
    void append(const std::vector<T>& values)
    {
        target_.reserve(target_.size() + values.size());
        for (const T& value : values) {
            target_.emplace_back(value);
        }
    }

    std::vector<RemoteId>& target_;
};

// One id is one INT64 or STRING node with one element.
RecursiveAttribute Pack(const RemoteId& id);
// A list of ids is ONE node of the first id's kind (never a LIST of single ids),
// so that a batched request costs one node however many objects it names. An
// empty list is RecursiveAttribute() (INT32, no elements). Mixed kinds throw
// std::bad_cast. The rvalue form exists so that generic vector packing never
// takes a list of ids.
RecursiveAttribute Pack(const std::vector<RemoteId>& ids);
RecursiveAttribute Pack(std::vector<RemoteId>&& ids);

// Reads with the visitors above: an INT64 or STRING node without elements
// throws std::out_of_range; other kinds leave `out` unchanged; an empty handle
// throws the "Tried to read from empty RecursiveAttribute." error.
void Unpack(const RecursiveAttribute& in, RemoteId& out);
// Appends to `out`. A node of another kind than INT64 or STRING is the empty
// list when it has no elements; with elements it throws std::bad_cast.
void Unpack(const RecursiveAttribute& in, std::vector<RemoteId>& out);

} // namespace Korbalux::RPC
