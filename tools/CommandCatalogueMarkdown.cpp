// Prints the command catalogue as the markdown list in sim/README.md: one table
// per wire area, in catalogue order, with argument and result types as the wire
// carries them. scripts/update-sim-readme puts the output into the README.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/Demangle.h"
#include "common/FastMap.h"
#include "common/NamedTuple.h"
#include "common/StaticMap.h"
#include "communication/ResultRecords.h"
#include "communication/commands/Catalogue.h"
#include "rpc/CommandName.h"

namespace {

namespace Communication = Korbalux::Communication;

// A type's name without its namespaces and enclosing classes.
template <typename T>
std::string ShortName()
{
    const std::string name = Korbalux::RPC::Demangle(typeid(T).name());
    return name.substr(name.rfind("::") == std::string::npos ? 0 : name.rfind("::") + 2);
}

// A type as a reader of the wire thinks of it: int32, int64, list<...>, and
// records by their own name.
template <typename T>
struct TypeText {
    static std::string get()
    {
        std::string name = Korbalux::RPC::Demangle(typeid(T).name());
        for (const std::string prefix : {"Korbalux::Communication::", "Korbalux::RPC::", "Korbalux::", "packet::"}) {
            Korbalux::RPC::Replace(name, prefix, "");
        }
        return name;
    }
};

template <typename T>
requires std::is_integral_v<T> && std::is_signed_v<T>
struct TypeText<T> {
    static std::string get() { return sizeof(T) == 4 ? "int32" : "int64"; }
};

template <>
struct TypeText<bool> {
    static std::string get() { return "bool"; }
};

template <>
struct TypeText<void> {
    static std::string get() { return "void"; }
};

template <>
struct TypeText<std::string> {
    static std::string get() { return "string"; }
};

template <>
struct TypeText<Korbalux::RPC::RemoteId> {
    static std::string get() { return "id"; }
};

template <>
struct TypeText<std::vector<unsigned char>> {
    static std::string get() { return "bytes"; }
};

template <typename T>
struct TypeText<std::vector<T>> {
    static std::string get() { return "list<" + TypeText<T>::get() + ">"; }
};

// The three maps travel alike: LIST[keys, values].
template <typename K, typename V, typename Compare, typename Allocator>
struct TypeText<std::map<K, V, Compare, Allocator>> {
    static std::string get() { return "map<" + TypeText<K>::get() + ", " + TypeText<V>::get() + ">"; }
};

template <typename K, typename V>
struct TypeText<Communication::FastMap<K, V>> : TypeText<std::map<K, V>> {
};

template <typename K, typename V, std::size_t N>
struct TypeText<Communication::StaticMap<K, V, N>> : TypeText<std::map<K, V>> {
};

// A tuple travels as a LIST of its members in order: [int64, string].
template <typename... Members>
struct TypeText<std::tuple<Members...>> {
    static std::string get()
    {
        std::string text;
        ((text += (text.empty() ? "" : ", ") + TypeText<Members>::get()), ...);
        return "[" + text + "]";
    }
};

template <typename A, typename B>
struct TypeText<std::pair<A, B>> : TypeText<std::tuple<A, B>> {
};

// As its plain tuple, each member named by its tag: [int64 RxBytes, int64 TxBytes].
template <typename... Tags>
struct TypeText<Communication::NamedTuple<Tags...>> {
    static std::string get()
    {
        std::string text;
        ((text += (text.empty() ? "" : ", ") + TypeText<typename Tags::type>::get() + " " + ShortName<Tags>()), ...);
        return "[" + text + "]";
    }
};

// The result records by their name, with their counters in these words.
template <typename Counters>
struct TypeText<Communication::CounterResult<Counters>> {
    static std::string get() { return "CounterResult<" + TypeText<Counters>::get() + ">"; }
};

template <typename Sample>
struct TypeText<Communication::CounterHistory<Sample>> {
    static std::string get() { return "CounterHistory<" + TypeText<Sample>::get() + ">"; }
};

template <typename T, T Min, T Max>
struct TypeText<Communication::RangedValue<T, Min, Max>> {
    static std::string get() { return TypeText<T>::get() + " " + std::to_string(Min) + ".." + std::to_string(Max); }
};

template <typename... Args>
std::string ArgumentsText(std::tuple<Args...>*)
{
    std::string text;
    ((text += (text.empty() ? "" : ", ") + TypeText<Args>::get()), ...);
    return text.empty() ? "-" : "`" + text + "`";
}

struct Row {
    std::string command;
    std::string arguments;
    std::string result;
};

} // namespace

int main()
{
    std::vector<std::string> areas;
    std::map<std::string, std::vector<Row>> rows;
    Communication::ForEachCommand(Communication::Catalogue{}, [&]<typename Cmd>() {
        const std::string name = Communication::GetTypeName<Cmd>();
        const std::string area = name.substr(0, name.find('.'));
        if (rows.find(area) == rows.end()) {
            areas.push_back(area);
        }
        std::string command = "`" + name + "`";
        if (Cmd::newer) {
            command += " \\*";
        }
        if (Cmd::batched) {
            command += " (+ `/Batch`)";
        }
        rows[area].push_back(Row{command, ArgumentsText(static_cast<typename Cmd::argument_type*>(nullptr)),
                                 "`" + TypeText<typename Cmd::result_type>::get() + "`"});
    });

    for (const std::string& area : areas) {
        std::cout << "\n#### " << area << "\n\n| command | arguments | result |\n|---|---|---|\n";
        for (const Row& row : rows[area]) {
            std::cout << "| " << row.command << " | " << row.arguments << " | " << row.result << " |\n";
        }
    }
    return 0;
}
