#pragma once

// The value tree that carries every argument and every result of a remote call,
// and the packing of scalars, strings, byte vectors and plain vectors into it.
//
// A tree node is a vector of one of five element kinds (int, long long, double,
// std::string, or further trees for a list). Nodes are immutable once built and
// shared between handles through an atomic reference count, so a packed tree may
// be copied cheaply and handed to another thread. A single handle object is not
// safe to assign from two threads at once.
//
// Readers (Unpack) throw:
//   std::runtime_error  "Tried to read from empty RecursiveAttribute." for a
//                       handle that holds no node (only a moved-from handle);
//   std::bad_cast       for a node of another kind (there is no conversion
//                       between kinds);
//   std::out_of_range   for a scalar read from a node without elements.
// `out` is left unchanged when a check fails. Packing throws only std::bad_alloc.

#include <atomic>
#include <concepts>
#include <string>
#include <utility>
#include <vector>

namespace Korbalux::RPC {

class RecursiveAttribute {
public:
    // Visitation: exactly one overload is called, the one for the node's kind.
    class VisitorWrapper {
    public:
        virtual void apply(const std::vector<int>&) = 0;
        virtual void apply(const std::vector<long long>&) = 0;
        virtual void apply(const std::vector<double>&) = 0;
        virtual void apply(const std::vector<std::string>&) = 0;
        virtual void apply(const std::vector<RecursiveAttribute>&) = 0;

    protected:
        // Wrappers live on the stack of the visiting code; never deleted through this base.
        ~VisitorWrapper() = default;
    };

    // Adapts any callable that accepts all five vector types. Holds a reference:
    // the visitor must outlive the wrapper.
    template <typename V>
    class GenericVisitorWrapper final : public VisitorWrapper {
    public:
        explicit GenericVisitorWrapper(V& visitor) : visitor_(visitor) {}
        void apply(const std::vector<int>& v) override { visitor_(v); }
        void apply(const std::vector<long long>& v) override { visitor_(v); }
        void apply(const std::vector<double>& v) override { visitor_(v); }
        void apply(const std::vector<std::string>& v) override { visitor_(v); }
        void apply(const std::vector<RecursiveAttribute>& v) override { visitor_(v); }

    private:
        V& visitor_;
    };

    class ImplBase {
    public:
        virtual ~ImplBase() = default;
        virtual void destroy() const = 0;
        virtual void apply(VisitorWrapper& visitor) const = 0;

        // Changed only by atomic read-modify-write: handles to one node are
        // released on the caller's thread and on a connection's I/O thread.
        mutable std::atomic<int> refCount{1};
    };

    template <typename T>
    class Impl;

    // A new INT32 node without elements (not an empty handle).
    RecursiveAttribute();
    RecursiveAttribute(std::vector<int> values);
    RecursiveAttribute(std::vector<long long> values);
    RecursiveAttribute(std::vector<double> values);
    RecursiveAttribute(std::vector<std::string> values);
    RecursiveAttribute(std::vector<RecursiveAttribute> children);

    RecursiveAttribute(const RecursiveAttribute& other) noexcept;
    RecursiveAttribute(RecursiveAttribute&& other) noexcept;
    RecursiveAttribute& operator=(const RecursiveAttribute& other) noexcept;
    RecursiveAttribute& operator=(RecursiveAttribute&& other) noexcept;
    ~RecursiveAttribute();

    // Calls the visitor's overload for this node's kind; an empty handle throws
    // the "Tried to read from empty RecursiveAttribute." error.
    void apply(VisitorWrapper& visitor) const;

    // The node's elements, read in place. T is one of int, long long, double,
    // std::string, RecursiveAttribute. Throws as the readers above (empty handle,
    // other kind). The reference lives as long as some handle holds the node.
    template <typename T>
    const std::vector<T>& values() const;

private:
    void release() noexcept;
    [[noreturn]] static void throwEmpty();

    const ImplBase* node_;
};

template <typename T>
class RecursiveAttribute::Impl final : public RecursiveAttribute::ImplBase {
public:
    explicit Impl(std::vector<T> v) : values(std::move(v)) {}
    void destroy() const override { delete this; }
    void apply(VisitorWrapper& visitor) const override { visitor.apply(values); }

    const std::vector<T> values;
};

template <typename T>
const std::vector<T>& RecursiveAttribute::values() const
{
    static_assert(std::same_as<T, int> || std::same_as<T, long long> || std::same_as<T, double> ||
                      std::same_as<T, std::string> || std::same_as<T, RecursiveAttribute>,
                  "a node holds int, long long, double, std::string or RecursiveAttribute elements");
    if (node_ == nullptr) {
        throwEmpty();
    }
    return dynamic_cast<const Impl<T>&>(*node_).values; // std::bad_cast for another kind
}

// ---- Pack: value to a new tree -------------------------------------------------

// Shares the node (nothing copied); an empty argument gives an empty result.
RecursiveAttribute Pack(const RecursiveAttribute& tree);
// Takes the node over; the argument is left empty.
RecursiveAttribute Pack(RecursiveAttribute&& tree);

RecursiveAttribute Pack(int value);
// Chosen only for a real bool, so that a pointer (a string literal among them)
// never packs as a boolean through the implicit pointer-to-bool conversion.
template <std::same_as<bool> B>
RecursiveAttribute Pack(B value)
{
    return RecursiveAttribute(std::vector<int>{value ? 1 : 0});
}
// long and long long are distinct 64-bit types on LP64 (int64_t is long there);
// both travel as INT64.
RecursiveAttribute Pack(long value);
RecursiveAttribute Pack(long long value);
RecursiveAttribute Pack(double value);
RecursiveAttribute Pack(const std::string& value);
RecursiveAttribute Pack(std::string&& value);
// One STRING element holding all bytes (an empty vector gives one empty string).
RecursiveAttribute Pack(const std::vector<unsigned char>& bytes);
RecursiveAttribute Pack(std::vector<unsigned char>&& bytes);
RecursiveAttribute Pack(const std::vector<int>& values);
RecursiveAttribute Pack(std::vector<int>&& values);
RecursiveAttribute Pack(const std::vector<long>& values);
RecursiveAttribute Pack(const std::vector<long long>& values);
RecursiveAttribute Pack(std::vector<long long>&& values);
RecursiveAttribute Pack(const std::vector<double>& values);
RecursiveAttribute Pack(std::vector<double>&& values);
RecursiveAttribute Pack(const std::vector<std::string>& values);
RecursiveAttribute Pack(std::vector<std::string>&& values);
// A LIST node; children are shared handles, not deep copies.
RecursiveAttribute Pack(const std::vector<RecursiveAttribute>& children);
RecursiveAttribute Pack(std::vector<RecursiveAttribute>&& children);

// ---- Unpack: tree to a value (throws as described at the top) -----------------

// A second handle to `in`'s node, without any check.
void Unpack(const RecursiveAttribute& in, RecursiveAttribute& out);

// Scalars read element 0; further elements are ignored.
void Unpack(const RecursiveAttribute& in, int& out);
void Unpack(const RecursiveAttribute& in, bool& out); // INT32, true when not 0
void Unpack(const RecursiveAttribute& in, long& out);
void Unpack(const RecursiveAttribute& in, long long& out);
void Unpack(const RecursiveAttribute& in, double& out);
void Unpack(const RecursiveAttribute& in, std::string& out);
void Unpack(const RecursiveAttribute& in, std::vector<unsigned char>& out);

// Vectors replace `out` with the node's whole element vector.
void Unpack(const RecursiveAttribute& in, std::vector<int>& out);
void Unpack(const RecursiveAttribute& in, std::vector<long>& out);
void Unpack(const RecursiveAttribute& in, std::vector<long long>& out);
void Unpack(const RecursiveAttribute& in, std::vector<double>& out);
void Unpack(const RecursiveAttribute& in, std::vector<std::string>& out);
void Unpack(const RecursiveAttribute& in, std::vector<RecursiveAttribute>& out);

// A value of type T read from a tree. Types with a wire form of their own (the
// remote exception, reply trees) specialise it; everything else goes through the
// Unpack overload found for T, declared before the point of use.
template <typename T>
T Extract(const RecursiveAttribute& tree)
{
    T out{};
    Unpack(tree, out);
    return out;
}

} // namespace Korbalux::RPC
