/*
 * Manages reference-counted handles to immutable value nodes and converts C++ values to and from
 * them. A constructor allocates a node whose count starts at one; copying a handle adds one,
 * moving passes the node on, and release() takes one away and destroys the node at the last drop.
 * The scalar Pack overloads wrap their value in a one-element vector and, like the vector ones,
 * end in those constructors. Apart from the plain tree overload, Unpack reads through values<T>(),
 * which checks for an empty handle and a wrong kind before the output is written.
 */
#include "rpc/RecursiveAttribute.h"

#include <stdexcept>

namespace Korbalux::RPC {

// The element type is spelled out because a bare {} would not choose between the vector
// constructors.
RecursiveAttribute::RecursiveAttribute() : RecursiveAttribute(std::vector<int>{}) {}

RecursiveAttribute::RecursiveAttribute(std::vector<int> values) : node_(new Impl<int>(std::move(values))) {}

RecursiveAttribute::RecursiveAttribute(std::vector<long long> values) : node_(new Impl<long long>(std::move(values))) {}

RecursiveAttribute::RecursiveAttribute(std::vector<double> values) : node_(new Impl<double>(std::move(values))) {}

RecursiveAttribute::RecursiveAttribute(std::vector<std::string> values)
    : node_(new Impl<std::string>(std::move(values)))
{
}

// The node owns these handles, so destroying it releases each child; a child that is also held
// elsewhere survives.
RecursiveAttribute::RecursiveAttribute(std::vector<RecursiveAttribute> children)
    : node_(new Impl<RecursiveAttribute>(std::move(children)))
{
}

RecursiveAttribute::RecursiveAttribute(const RecursiveAttribute& other) noexcept : node_(other.node_)
{
    if (node_ != nullptr) {
        // A new reference needs no ordering: the node is already visible through `other`.
        node_->refCount.fetch_add(1, std::memory_order_relaxed);
    }
}

// The count stays as it is: the node changes hands, and the null left in other makes its
// destructor do nothing.
RecursiveAttribute::RecursiveAttribute(RecursiveAttribute&& other) noexcept : node_(std::exchange(other.node_, nullptr))
{
}

RecursiveAttribute& RecursiveAttribute::operator=(const RecursiveAttribute& other) noexcept
{
    // Kept in a local because release() may invalidate other: on self-assignment it nulls this
    // same node_, and when other is a child inside the node being dropped, it can destroy other
    // itself.
    const ImplBase* incoming = other.node_;
    if (incoming != nullptr) {
        incoming->refCount.fetch_add(1, std::memory_order_relaxed);
    }
    // Taking the new reference first keeps self-assignment safe.
    release();
    node_ = incoming;
    return *this;
}

RecursiveAttribute& RecursiveAttribute::operator=(RecursiveAttribute&& other) noexcept
{
    // Without this test a self-move would release the node and then take back the null that
    // release() left, emptying the handle.
    if (this != &other) {
        release();
        node_ = std::exchange(other.node_, nullptr);
    }
    return *this;
}

RecursiveAttribute::~RecursiveAttribute() { release(); }

void RecursiveAttribute::release() noexcept
{
    // acq_rel: the thread that drops the last reference must see every earlier
    // use of the node before it deletes it.
    if (node_ != nullptr && node_->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // fetch_sub returns the count before the drop, so 1 means no handle remains. With two
        // handles the first release sees 2 and the second sees 1 and destroys.
        node_->destroy();
    }
    node_ = nullptr;
}

// The values() template in the header calls this too, so both ways of reading raise the same
// error.
void RecursiveAttribute::throwEmpty() { throw std::runtime_error("Tried to read from empty RecursiveAttribute."); }

void RecursiveAttribute::apply(VisitorWrapper& visitor) const
{
    if (node_ == nullptr) {
        throwEmpty();
    }
    node_->apply(visitor);
}

// ---- Pack ----------------------------------------------------------------------

RecursiveAttribute Pack(const RecursiveAttribute& tree) { return tree; }
RecursiveAttribute Pack(RecursiveAttribute&& tree) { return std::move(tree); }

RecursiveAttribute Pack(int value) { return RecursiveAttribute(std::vector<int>{value}); }
// There is no node kind for long, so the value is widened to long long and Unpack to long reads
// that kind back.
RecursiveAttribute Pack(long value) { return RecursiveAttribute(std::vector<long long>{value}); }
RecursiveAttribute Pack(long long value) { return RecursiveAttribute(std::vector<long long>{value}); }
RecursiveAttribute Pack(double value) { return RecursiveAttribute(std::vector<double>{value}); }

RecursiveAttribute Pack(const std::string& value) { return RecursiveAttribute(std::vector<std::string>{value}); }

RecursiveAttribute Pack(std::string&& value)
{
    // Built with push_back because a braced initializer list has const elements and would copy the
    // string instead of moving it.
    std::vector<std::string> v;
    v.push_back(std::move(value));
    return RecursiveAttribute(std::move(v));
}

RecursiveAttribute Pack(const std::vector<unsigned char>& bytes)
{
    // The iterator pair keeps zero bytes: 65, 0, 66 become one string of length 3, not one cut off
    // at the zero.
    return RecursiveAttribute(std::vector<std::string>{std::string(bytes.begin(), bytes.end())});
}

RecursiveAttribute Pack(std::vector<unsigned char>&& bytes)
{
    // A byte vector cannot hand its buffer to a string; the copy is unavoidable.
    return Pack(static_cast<const std::vector<unsigned char>&>(bytes));
}

RecursiveAttribute Pack(const std::vector<int>& values) { return RecursiveAttribute(values); }
RecursiveAttribute Pack(std::vector<int>&& values) { return RecursiveAttribute(std::move(values)); }

RecursiveAttribute Pack(const std::vector<long>& values)
{
    // vector<long> and vector<long long> are unrelated types even where both elements have 64
    // bits, so the elements are converted one by one.
    return RecursiveAttribute(std::vector<long long>(values.begin(), values.end()));
}

RecursiveAttribute Pack(const std::vector<long long>& values) { return RecursiveAttribute(values); }
RecursiveAttribute Pack(std::vector<long long>&& values) { return RecursiveAttribute(std::move(values)); }
RecursiveAttribute Pack(const std::vector<double>& values) { return RecursiveAttribute(values); }
RecursiveAttribute Pack(std::vector<double>&& values) { return RecursiveAttribute(std::move(values)); }
RecursiveAttribute Pack(const std::vector<std::string>& values) { return RecursiveAttribute(values); }
RecursiveAttribute Pack(std::vector<std::string>&& values) { return RecursiveAttribute(std::move(values)); }

RecursiveAttribute Pack(const std::vector<RecursiveAttribute>& children) { return RecursiveAttribute(children); }

RecursiveAttribute Pack(std::vector<RecursiveAttribute>&& children) { return RecursiveAttribute(std::move(children)); }

// ---- Unpack --------------------------------------------------------------------

void Unpack(const RecursiveAttribute& in, RecursiveAttribute& out) { out = in; }

// at(0) makes a node without elements throw instead of reading out of bounds. A node holding 7 and
// 9 yields 7.
void Unpack(const RecursiveAttribute& in, int& out) { out = in.values<int>().at(0); }
void Unpack(const RecursiveAttribute& in, bool& out) { out = in.values<int>().at(0) != 0; }
// An int node is refused here with std::bad_cast, not widened.
void Unpack(const RecursiveAttribute& in, long& out) { out = in.values<long long>().at(0); }
void Unpack(const RecursiveAttribute& in, long long& out) { out = in.values<long long>().at(0); }
void Unpack(const RecursiveAttribute& in, double& out) { out = in.values<double>().at(0); }
void Unpack(const RecursiveAttribute& in, std::string& out) { out = in.values<std::string>().at(0); }

void Unpack(const RecursiveAttribute& in, std::vector<unsigned char>& out)
{
    // Binds to the string inside the node, which in keeps alive, so the bytes are copied just
    // once, into out.
    const std::string& bytes = in.values<std::string>().at(0);
    out.assign(bytes.begin(), bytes.end());
}

void Unpack(const RecursiveAttribute& in, std::vector<int>& out) { out = in.values<int>(); }

void Unpack(const RecursiveAttribute& in, std::vector<long>& out)
{
    const std::vector<long long>& values = in.values<long long>();
    out.assign(values.begin(), values.end());
}

void Unpack(const RecursiveAttribute& in, std::vector<long long>& out) { out = in.values<long long>(); }
void Unpack(const RecursiveAttribute& in, std::vector<double>& out) { out = in.values<double>(); }
void Unpack(const RecursiveAttribute& in, std::vector<std::string>& out) { out = in.values<std::string>(); }

void Unpack(const RecursiveAttribute& in, std::vector<RecursiveAttribute>& out)
{
    // Copying the vector adds one to each child's count, so the children in out stay valid after
    // the parent node is gone.
    out = in.values<RecursiveAttribute>();
}

} // namespace Korbalux::RPC
