#pragma once

// The object tree and the description attributes of every API object.
//
// A node knows its parent and lists its children in registration order; it owns
// neither. Ownership runs through API::ChildObject<T> (ChildObject.h): a parent
// destroys its children before its own node goes away. A node that is destroyed
// while children are still registered leaves them as roots (null parent), so a
// child that outlives its parent never reaches freed memory.
//
// Attributes are named getters computed when the description is printed
// (DescriptionPrinter.h), listed in byte-wise name order.
//
// Threads: only the thread that calls the API builds, changes and reads the tree.

#include <concepts>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace API {

namespace Detail {

// An attribute's text is what the value's stream output operator writes, in a
// default-state stream: bool as "1"/"0", double with six significant digits,
// enumerations through their own operator.
template <typename V>
void WriteAttributeValue(std::ostream& out, const V& value)
{
    out << value;
}

// A list of texts reads as its elements separated by ", "; an empty list is empty.
void WriteAttributeValue(std::ostream& out, const std::vector<std::string>& values);

// Turns a callable of no arguments into an attribute getter that returns text.
template <typename F>
class Adaptor {
public:
    explicit Adaptor(F function) : fFunction(std::move(function)) {}

    std::string operator()() const
    {
        std::ostringstream text;
        WriteAttributeValue(text, fFunction());
        return text.str();
    }

private:
    F fFunction;
};

} // namespace Detail

class MetaData {
public:
    using AttributeGetter = std::function<std::string()>;
    using AttributeGetters = std::map<std::string, AttributeGetter>;

    // A non-null parent lists the new node at once (RegisterChild).
    MetaData(MetaData* parent, const std::string& objectName);
    // Leaves the parent's children; children still listed become roots.
    virtual ~MetaData();
    MetaData(const MetaData&) = delete;
    MetaData& operator=(const MetaData&) = delete;

    // Appends; throws std::runtime_error "RegisterChild: object already registered."
    // when the child is listed already.
    void RegisterChild(MetaData* child);
    // Removes the child from the list, keeping the order of the others; the
    // child keeps its parent pointer (a detached node is neither refreshed nor
    // printed with its parent). An unlisted pointer is ignored.
    void UnregisterChild(MetaData* child);

    // Stores the getter under the name, replacing an existing one.
    void RegisterAttributeImpl(const std::string& name, AttributeGetter getter);

    // A const member getter of C, called on this node when the description is
    // printed. When this node is not a C the call throws std::bad_cast (which the
    // printer shows in the text).
    template <typename T, typename C>
    void RegisterAttribute(const std::string& name, T (C::*getter)() const)
    {
        const MetaData* node = this;
        RegisterAttributeImpl(name, Detail::Adaptor([node, getter]() -> T {
                                  return (dynamic_cast<const C&>(*node).*getter)();
                              }));
    }

    // Any callable of no arguments whose result has an output operator (or is a
    // list of texts). Whatever it captures must live as long as this node.
    template <typename F>
        requires std::invocable<const F&> && (!std::is_member_function_pointer_v<F>)
    void RegisterAttribute(const std::string& name, F getter)
    {
        RegisterAttributeImpl(name, Detail::Adaptor<F>(std::move(getter)));
    }

    // A name without a getter is ignored.
    void UnregisterAttribute(const std::string& name);

    MetaData* GetMetaDataParent() noexcept { return fParent; }
    const MetaData* GetMetaDataParent() const noexcept { return fParent; }
    const std::vector<MetaData*>& GetMetaDataChildren() const noexcept { return fChildren; }
    const std::string& GetMetaDataName() const noexcept { return fObjectName; }
    const AttributeGetters& GetAttributeGetters() const noexcept { return fAttributes; }

    // The topmost descendants that are T, depth first, children in list order; the
    // walk does not descend below a match and never includes this node.
    template <typename T>
    std::vector<T*> GetChildrenByType() const
    {
        std::vector<T*> found;
        CollectChildrenByType(found);
        return found;
    }

private:
    template <typename T>
    void CollectChildrenByType(std::vector<T*>& found) const
    {
        for (MetaData* child : fChildren) {
            if (T* match = dynamic_cast<T*>(child)) {
                found.push_back(match);
            } else {
                child->CollectChildrenByType(found);
            }
        }
    }

    MetaData* fParent;
    std::vector<MetaData*> fChildren;
    std::string fObjectName;
    AttributeGetters fAttributes;
};

} // namespace API
