#pragma once

// The description attributes of a class: one table per class, built once on
// first use and shared by every object of the class, so an object stores
// nothing for its description.
//
// A class with attributes overrides MetaData::DescriptionAttributes with a
// function-local static table whose base is its base class's table:
//
//     const AttributeTable& Stream::DescriptionAttributes() const
//     {
//         static const AttributeTable table = AbstractObject::DescriptionAttributes().With<Stream>({
//             {"NumberOfFrames", &Stream::NumberOfFramesGet},
//             {"InterPacketGap", [](const Stream& self) { return Duration(self.InterFrameGapGet()); }},
//         });
//         return table;
//     }
//
// A getter is a member function of the class (or of one of its bases), or a
// callable taking `const T&` (or `T&` for a getter that is not const). Its text is what the value's stream output
// operator writes in a default-state stream: bool as "1"/"0", double with six
// significant digits, enumerations through their own operator; a list of texts
// reads as its elements separated by ", ". A third element, a member function
// or callable giving bool, makes the attribute conditional: the object has it
// only while that condition holds.
//
// An object's attributes are the entries of its class's table and of the
// tables below it, in byte-wise name order; an entry hides a base table's
// entry of the same name.
//
// Getters run when a description is printed, on the object being printed; a
// getter reached through an object of another class throws std::bad_cast.
// Threads: tables are built once (thread-safe static initialisation) and never
// change; getters run on the thread that owns the object.

#include <concepts>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace API {

class MetaData;

namespace Detail {

template <typename V>
void WriteAttributeValue(std::ostream& out, const V& value)
{
    out << value;
}

void WriteAttributeValue(std::ostream& out, const std::vector<std::string>& values);

template <typename V>
std::string AttributeValueText(const V& value)
{
    std::ostringstream text;
    WriteAttributeValue(text, value);
    return text.str();
}

template <typename T, typename G>
concept GetterOf = std::invocable<const G&, const T&> || std::invocable<const G&, T&>;

// Calls a member function of T or of a base, or a callable taking T. A getter
// that needs a non-const object (one that caches what it asked the server) is
// called on the object as it is: the objects described are never const.
template <typename T, typename G>
decltype(auto) CallOn(const T& object, const G& getter)
{
    if constexpr (std::invocable<const G&, const T&>) {
        return std::invoke(getter, object);
    } else {
        return std::invoke(getter, const_cast<T&>(object));
    }
}

} // namespace Detail

class AttributeTable {
public:
    // The text of the attribute on an object; throws what the getter throws.
    using Text = std::function<std::string(const MetaData&)>;
    // Whether the object has the attribute now; empty: always.
    using Condition = std::function<bool(const MetaData&)>;

    struct Entry {
        std::string name;
        Text text;
        Condition condition;
    };

    // One row of With<T>: a name, a getter and an optional condition on a T.
    template <typename T>
    struct Row {
        template <typename G>
        requires Detail::GetterOf<T, G> Row(std::string rowName, G getter)
            : name(std::move(rowName)), text(TextOf(std::move(getter)))
        {
        }

        template <typename G, typename C>
        requires Detail::GetterOf<T, G> && Detail::GetterOf<T, C> Row(std::string rowName, G getter, C shownWhen)
            : name(std::move(rowName)), text(TextOf(std::move(getter))), condition(ConditionOf(std::move(shownWhen)))
        {
        }

        std::string name;
        Text text;
        Condition condition;

    private:
        template <typename G>
        static Text TextOf(G getter)
        {
            return [getter](const MetaData& object) {
                return Detail::AttributeValueText(Detail::CallOn(dynamic_cast<const T&>(object), getter));
            };
        }

        template <typename C>
        static Condition ConditionOf(C shownWhen)
        {
            return [shownWhen](const MetaData& object) {
                return static_cast<bool>(Detail::CallOn(dynamic_cast<const T&>(object), shownWhen));
            };
        }
    };

    // The empty table at the root of every chain.
    static const AttributeTable& Empty();

    // The table of class T, a class derived from this table's: `rows` on top
    // of this table, which must outlive the result (tables are statics).
    template <typename T>
    AttributeTable With(std::initializer_list<Row<T>> rows) const
    {
        return FromRows(rows);
    }
    template <typename T>
    AttributeTable With(const std::vector<Row<T>>& rows) const
    {
        return FromRows(rows);
    }

    AttributeTable(AttributeTable&&) = default;
    AttributeTable(const AttributeTable&) = delete;
    AttributeTable& operator=(const AttributeTable&) = delete;
    AttributeTable& operator=(AttributeTable&&) = delete;

    // Every entry of this table and its bases, in byte-wise name order; a
    // name defined along the chain more than once keeps the entry nearest to
    // this table (the last one when a table lists it twice).
    const std::vector<const Entry*>& Entries() const noexcept { return fMerged; }

private:
    AttributeTable(const AttributeTable* base, std::vector<Entry> own);

    template <typename Rows>
    AttributeTable FromRows(const Rows& rows) const
    {
        std::vector<Entry> entries;
        entries.reserve(rows.size());
        for (const auto& row : rows) {
            entries.push_back({row.name, row.text, row.condition});
        }
        return AttributeTable(this, std::move(entries));
    }

    // Own entries are never changed once built: fMerged points into them.
    std::vector<Entry> fOwn;
    std::vector<const Entry*> fMerged;
};

} // namespace API
