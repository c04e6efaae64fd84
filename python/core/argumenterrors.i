// A wrong argument's error in Python's words.
//
// A script's wrong argument raises Python's own error: TypeError for a value of
// the wrong type, OverflowError for a number beyond what the argument holds,
// ValueError for None where an object is needed. The wrappers word it in C++
// terms, naming themselves and the C++ type ("in method 'Burstmill_ServerAdd',
// argument 2 of type 'std::string const &'"), and for a method of several forms
// add its C++ prototypes ("Wrong number or type of arguments for overloaded
// function ..."). Every function of the module returns through one frame
// (threads.i), which hands such an error to WordArgumentError: it keeps the
// class and says, from the method's forms as help() shows them
// (argument_forms.inc, written by docstrings.py from the shadow module), which
// method, which argument and what it takes:
//
//   Burstmill.ServerAdd() argument 1 (host) must be str, not int
//   Buffer.append() argument 1 (x) must be an int in 0..255, not 300
//   BurstmillPort.TxStreamRemove() argument 1 (stream) must be Stream, not None
//
// and, for a method of several forms, those forms.

%{
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bmpy {

namespace {

// How a wrapper's arguments line up with its forms.
enum class Called {
    // The object first (the forms' `self`), then what the script passed.
    Method,
    // What the script passed alone: a module function, a static method, or a
    // constructor (whose forms show a `self` the wrapper does not take).
    Function,
    // An attribute's setter: the object, then the value.
    Attribute,
};

struct WrapperForms {
    // The wrapper's name, as its errors give it ("Burstmill_ServerAdd").
    const char* wrapper;
    // What scripts call: "Burstmill.ServerAdd", "TechnicalError" (a
    // constructor), "Int64Pair.first" (an attribute).
    const char* shown;
    Called called;
    // Its signature lines as help() shows them, one a line.
    const char* forms;
};

// Sorted by wrapper.
constexpr WrapperForms kWrapperForms[] = {
#include "argument_forms.inc"
};

constexpr bool WrapperBefore(const WrapperForms& left, const WrapperForms& right)
{
    return std::string_view(left.wrapper) < std::string_view(right.wrapper);
}
static_assert(std::is_sorted(std::begin(kWrapperForms), std::end(kWrapperForms), WrapperBefore));

const WrapperForms* FormsOf(std::string_view wrapper)
{
    const auto found = std::lower_bound(std::begin(kWrapperForms), std::end(kWrapperForms), wrapper,
                                        [](const WrapperForms& entry, std::string_view name) {
                                            return std::string_view(entry.wrapper) < name;
                                        });
    return found != std::end(kWrapperForms) && found->wrapper == wrapper ? found : nullptr;
}

struct Parameter {
    std::string name;
    std::string type;
    bool optional = false;
};

struct Form {
    std::string line;
    // Lined up with the wrapper's arguments.
    std::vector<Parameter> parameters;

    // How many arguments the form takes when every default is left out.
    std::size_t Required() const
    {
        return static_cast<std::size_t>(std::count_if(parameters.begin(), parameters.end(),
                                                      [](const Parameter& one) { return !one.optional; }));
    }
    bool Takes(std::size_t count) const { return Required() <= count && count <= parameters.size(); }
};

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "host: str", "port: int = 9002", "self".
Parameter ParameterOf(std::string_view text)
{
    Parameter parameter;
    const std::size_t defaulted = text.find(" = ");
    parameter.optional = defaulted != std::string_view::npos;
    const std::string_view declared = text.substr(0, defaulted);
    const std::size_t colon = declared.find(':');
    parameter.name = Trimmed(declared.substr(0, colon));
    if (colon != std::string_view::npos) {
        parameter.type = Trimmed(declared.substr(colon + 1));
    }
    return parameter;
}

// "ServerAdd(self, host: str, port: int = 9002) -> BurstmillServer": the
// parameters between the parentheses, split at the commas outside a default's
// quotes or brackets.
std::vector<Parameter> ParametersOf(std::string_view line)
{
    std::vector<Parameter> parameters;
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos) {
        return parameters;
    }
    int depth = 0;
    char quote = 0;
    std::size_t start = open + 1;
    for (std::size_t at = start; at < line.size(); ++at) {
        const char c = line[at];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (depth > 0 && (c == ')' || c == ']' || c == '}')) {
            --depth;
        } else if (c == ',' || c == ')') {
            const std::string_view piece = Trimmed(line.substr(start, at - start));
            if (!piece.empty()) {
                parameters.push_back(ParameterOf(piece));
            }
            if (c == ')') {
                break;
            }
            start = at + 1;
        }
    }
    return parameters;
}

std::vector<Form> FormsLinedUp(const WrapperForms& entry)
{
    std::vector<Form> forms;
    std::string_view rest(entry.forms);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        Form form{std::string(rest.substr(0, end)), ParametersOf(rest.substr(0, end))};
        if (entry.called == Called::Function && !form.parameters.empty() && form.parameters.front().name == "self") {
            form.parameters.erase(form.parameters.begin());
        }
        forms.push_back(std::move(form));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return forms;
}

// What an error of the wrappers says, in its parts.
struct WrapperError {
    std::string wrapper;
    // The argument it names, counted from 1 over the wrapper's arguments; 0 for none.
    std::size_t argument = 0;
    // The argument's C++ type, where it says it.
    std::string type;
    // None where an object is needed.
    bool none = false;
    // No form of an overloaded method took the arguments.
    bool noForm = false;
};

std::optional<WrapperError> ReadWrapperError(std::string_view text)
{
    static constexpr std::string_view kNone = "invalid null reference ";
    static constexpr std::string_view kInMethod = "in method '";
    static constexpr std::string_view kArgument = "', argument ";
    static constexpr std::string_view kOfType = " of type '";
    static constexpr std::string_view kNoForm = "Wrong number or type of arguments for overloaded function '";
    WrapperError error;
    std::string_view rest = text;
    if (rest.substr(0, kNone.size()) == kNone) {
        error.none = true;
        rest.remove_prefix(kNone.size());
    }
    if (rest.substr(0, kInMethod.size()) == kInMethod) {
        rest.remove_prefix(kInMethod.size());
        const std::size_t name = rest.find(kArgument);
        if (name == std::string_view::npos) {
            return std::nullopt;
        }
        error.wrapper = rest.substr(0, name);
        rest.remove_prefix(name + kArgument.size());
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
            error.argument = error.argument * 10 + static_cast<std::size_t>(rest.front() - '0');
            rest.remove_prefix(1);
        }
        if (error.argument == 0) {
            return std::nullopt;
        }
        if (rest.substr(0, kOfType.size()) == kOfType) {
            rest.remove_prefix(kOfType.size());
            error.type = rest.substr(0, rest.find('\''));
        }
    }
    const std::size_t noForm = text.find(kNoForm);
    if (noForm != std::string_view::npos) {
        error.noForm = true;
        const std::string_view name = text.substr(noForm + kNoForm.size());
        const std::string_view wrapper = name.substr(0, name.find('\''));
        if (error.wrapper.empty()) {
            error.wrapper = wrapper;
        } else if (error.wrapper != wrapper) {
            return std::nullopt;
        }
    }
    if (error.wrapper.empty()) {
        return std::nullopt;
    }
    return error;
}

// The C++ type a number goes into: a container's element, key or mapped value
// as itself ("std::vector< unsigned char >::value_type" is "unsigned char"), its
// sizes and distances as size_t and ptrdiff_t.
std::string NumberType(std::string type)
{
    for (const std::string_view qualifier : {std::string_view("const "), std::string_view("const")}) {
        if (type.compare(0, qualifier.size(), qualifier) == 0) {
            type.erase(0, qualifier.size());
        }
    }
    while (!type.empty() && (type.back() == '&' || type.back() == ' ')) {
        type.pop_back();
    }
    static constexpr std::string_view kConst = " const";
    if (type.size() > kConst.size() && type.compare(type.size() - kConst.size(), kConst.size(), kConst) == 0) {
        type.erase(type.size() - kConst.size());
    }
    const std::size_t member = type.rfind(">::");
    if (member == std::string::npos) {
        return type;
    }
    const std::string name = type.substr(member + 3);
    if (name == "size_type") {
        return "size_t";
    }
    if (name == "difference_type") {
        return "ptrdiff_t";
    }
    // The template's arguments: the first for an element or a key, the second
    // for a map's value.
    const std::size_t open = type.find('<');
    if (open == std::string::npos || (name != "value_type" && name != "key_type" && name != "mapped_type")) {
        return type;
    }
    std::vector<std::string> arguments(1);
    int depth = 0;
    for (std::size_t at = open + 1; at < member; ++at) {
        const char c = type[at];
        depth += c == '<' ? 1 : c == '>' ? -1 : 0;
        if (c == ',' && depth == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += c;
        }
    }
    const std::string& chosen = name == "mapped_type" && arguments.size() > 1 ? arguments[1] : arguments[0];
    return std::string(Trimmed(chosen));
}

template <typename T>
std::string RangeText()
{
    if constexpr (std::numeric_limits<T>::is_integer) {
        return std::to_string(std::numeric_limits<T>::lowest()) + ".." + std::to_string(std::numeric_limits<T>::max());
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g..%.17g", static_cast<double>(std::numeric_limits<T>::lowest()),
                      static_cast<double>(std::numeric_limits<T>::max()));
        return text;
    }
}

// "0..255" for "unsigned char"; empty for a type that is no number.
std::string RangeOf(const std::string& type)
{
    struct Range {
        std::string_view type;
        std::string (*text)();
    };
    static constexpr Range kRanges[] = {
        {"bool", &RangeText<bool>},
        {"char", &RangeText<char>},
        {"signed char", &RangeText<signed char>},
        {"unsigned char", &RangeText<unsigned char>},
        {"short", &RangeText<short>},
        {"unsigned short", &RangeText<unsigned short>},
        {"int", &RangeText<int>},
        {"unsigned int", &RangeText<unsigned int>},
        {"long", &RangeText<long>},
        {"unsigned long", &RangeText<unsigned long>},
        {"long long", &RangeText<long long>},
        {"unsigned long long", &RangeText<unsigned long long>},
        {"int8_t", &RangeText<std::int8_t>},
        {"uint8_t", &RangeText<std::uint8_t>},
        {"int16_t", &RangeText<std::int16_t>},
        {"uint16_t", &RangeText<std::uint16_t>},
        {"int32_t", &RangeText<std::int32_t>},
        {"uint32_t", &RangeText<std::uint32_t>},
        {"int64_t", &RangeText<std::int64_t>},
        {"uint64_t", &RangeText<std::uint64_t>},
        {"size_t", &RangeText<std::size_t>},
        {"std::size_t", &RangeText<std::size_t>},
        {"ptrdiff_t", &RangeText<std::ptrdiff_t>},
        {"std::ptrdiff_t", &RangeText<std::ptrdiff_t>},
        {"float", &RangeText<float>},
        {"double", &RangeText<double>},
    };
    const std::string number = NumberType(type);
    for (const Range& range : kRanges) {
        if (range.type == number) {
            return range.text();
        }
    }
    return {};
}

// Python's text of `object` (str() or repr()); empty, with no error set, when it has none.
std::string TextOf(PyObject* object, PyObject* (*text)(PyObject*))
{
    PyObject* shown = text(object);
    const char* utf8 = shown ? PyUnicode_AsUTF8(shown) : nullptr;
    std::string result = utf8 ? utf8 : "";
    Py_XDECREF(shown);
    PyErr_Clear();
    return result;
}

std::string TypeNameOf(PyObject* value)
{
    return value == Py_None ? "None" : Py_TYPE(value)->tp_name;
}

// A value a script passed, as the error shows it: its type; an enumeration's
// value (an int of a class of its own) also by its name.
std::string GivenText(PyObject* value)
{
    if (PyLong_Check(value) && !PyLong_CheckExact(value) && !PyBool_Check(value)) {
        const std::string shown = TextOf(value, PyObject_Repr);
        if (!shown.empty()) {
            return shown + ", a value of " + TypeNameOf(value);
        }
    }
    return TypeNameOf(value);
}

std::string Joined(const std::vector<std::string>& parts, std::string_view between)
{
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : std::string(between)) + part;
    }
    return text;
}

// What a wrapper's error says, in Python's words.
std::string Reworded(const WrapperForms& entry, const WrapperError& error, const std::vector<PyObject*>& given,
                     bool overflow)
{
    const std::vector<Form> forms = FormsLinedUp(entry);
    // The object itself, where the wrapper takes one, is no argument the script counts.
    const std::size_t own = entry.called == Called::Function ? 0 : 1;
    std::string listed;
    for (const Form& form : forms) {
        listed += "\n    " + form.line;
    }
    // What was given as a whole, where no argument can be named: no form took
    // it, or the wrapper named an argument none of its forms has.
    const auto noForm = [&]() {
        std::vector<std::string> types;
        for (std::size_t at = std::min(own, given.size()); at < given.size(); ++at) {
            types.push_back(TypeNameOf(given[at]));
        }
        const std::string taking = types.empty() ? "no arguments" : "(" + Joined(types, ", ") + ")";
        return std::string(entry.shown) + "() has no form taking " + taking + "; its forms:" + listed;
    };
    if (error.argument == 0 || error.argument > given.size()) {
        return noForm();
    }
    const std::size_t index = error.argument - 1;
    PyObject* value = given[index];
    // The forms that take as many arguments as given, else any that has this one.
    std::vector<const Parameter*> candidates;
    for (const bool anyCount : {false, true}) {
        for (const Form& form : forms) {
            if (index < form.parameters.size() && (anyCount || form.Takes(given.size()))) {
                candidates.push_back(&form.parameters[index]);
            }
        }
        if (!candidates.empty()) {
            break;
        }
    }
    std::vector<std::string> names;
    std::vector<std::string> types;
    for (const Parameter* parameter : candidates) {
        if (std::find(names.begin(), names.end(), parameter->name) == names.end()) {
            names.push_back(parameter->name);
        }
        if (std::find(types.begin(), types.end(), parameter->type) == types.end()) {
            types.push_back(parameter->type);
        }
    }
    // The wrapper tried the last of several forms, and this argument fits
    // another one: what no form took is the arguments as a whole.
    if (candidates.empty() ||
        (error.noForm && std::find(types.begin(), types.end(), TypeNameOf(value)) != types.end())) {
        return noForm();
    }
    std::string subject;
    if (entry.called == Called::Attribute && index == 1) {
        subject = entry.shown;
    } else if (names.size() == 1 && names.front() == "self") {
        subject = std::string(entry.shown) + "() argument self";
        types = {std::string(entry.shown).substr(0, std::string(entry.shown).rfind('.'))};
    } else {
        subject = std::string(entry.shown) + "() argument " + std::to_string(error.argument - own) +
                  (names.size() == 1 ? " (" + names.front() + ")" : "");
    }
    const std::string wanted = Joined(types, " or ");
    std::string requirement;
    // A number its argument cannot hold; a float's argument refuses an int only so.
    if (PyLong_Check(value) && !PyBool_Check(value) && (overflow || wanted == "float")) {
        const std::string number = NumberType(error.type);
        const std::string range = RangeOf(error.type);
        std::string digits = TextOf(value, PyObject_Repr);
        if (digits.empty()) {
            digits = "a larger int";
        }
        const std::string kind = number == "float" || number == "double" ? "a float" : "an int";
        requirement = range.empty() ? "is " + digits + ", beyond what it holds"
                                    : "must be " + kind + " in " + range + ", not " + digits;
    } else {
        requirement = "must be " + wanted + ", not " + (error.none ? std::string("None") : GivenText(value));
    }
    std::string text = subject + " " + requirement;
    if (error.noForm) {
        text += "; its forms:" + listed;
    }
    return text;
}

} // namespace

// Rewords the error a wrapper set about a script's argument, if it is one,
// keeping its class and traceback; any other error stays as it is. `function`
// is the wrapper that ran, `arguments` and `flags` what Python called it with
// (METH_O: the argument itself). Needs the interpreter lock; never fails.
void WordArgumentError(const char* function, PyObject* arguments, int flags) noexcept
{
    const bool overflow = PyErr_ExceptionMatches(PyExc_OverflowError);
    if (!overflow && !PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError)) {
        return;
    }
    const WrapperForms* entry = FormsOf(function);
    if (entry == nullptr) {
        return;
    }
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* worded = nullptr;
    try {
        const std::string text = value ? TextOf(value, PyObject_Str) : std::string();
        const std::optional<WrapperError> error = ReadWrapperError(text);
        std::vector<PyObject*> given;
        if ((flags & METH_O) != 0) {
            given.push_back(arguments);
        } else if (arguments != nullptr && PyTuple_Check(arguments)) {
            for (Py_ssize_t at = 0; at < PyTuple_GET_SIZE(arguments); ++at) {
                given.push_back(PyTuple_GET_ITEM(arguments, at));
            }
        }
        const std::optional<std::string> reworded =
            error && error->wrapper == function ? std::optional(Reworded(*entry, *error, given, overflow))
                                                : std::nullopt;
        if (reworded) {
            worded = PyUnicode_FromStringAndSize(reworded->data(), static_cast<Py_ssize_t>(reworded->size()));
        }
    } catch (...) {
        // Out of memory while wording: the wrapper's own text stays.
    }
    PyErr_Clear();
    if (worded != nullptr) {
        Py_XDECREF(value);
        value = worded;
    }
    PyErr_Restore(type, value, traceback);
}

} // namespace bmpy
%}
