// The API's enumerations in Python: each value an int that knows its
// enumeration.
//
// Scripts pass and get enumeration values as ints (any value; the API checks
// it). A plain int says nothing about where it came from, though, so a
// conversion could label a value of another enumeration
// (ConvertToString(DeviceStatus_Running), the log-level conversion, said
// "Critical"). Here every constant and every enumeration a call returns is an
// int of its enumeration's own class (an int subclass: it compares, hashes,
// formats and is stored as the number), and a call refuses a value of another
// enumeration with TypeError. Plain ints are still taken everywhere.
//
// Nothing here names an enumeration: the module's constants tell which exist
// (each constant is seen with its C++ type as the module starts), and
// the classes are made from them when the shadow module is loaded
// (enumerationclasses.i). Must come before the first enumeration is declared:
// the typemaps hold from where they are defined.

%{
#include <utility>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace bmpy {

// One published enumeration: its constants and how the library writes a value
// of it as text, where it does (its output operator).
struct Enumeration {
    struct Constant {
        std::string name;      // as published: "HTTPClient_RequestStartType_Direct"
        std::string valueName; // the enumerator's: "Direct"
        long long value;
    };
    std::vector<Constant> constants;
    std::string (*text)(long long value) = nullptr;
    // The Python class of its values, once the shadow module made it, and its
    // values of the constants, made once and handed out again (new references
    // the module keeps for its whole life).
    PyObject* klass = nullptr;
    std::map<long long, PyObject*> values;
};

// By qualified C++ name ("API::HTTPClient::RequestStartType"); filled while the
// module starts, read afterwards, always under the interpreter lock.
inline std::map<std::string, Enumeration>& Enumerations()
{
    static std::map<std::string, Enumeration> enumerations;
    return enumerations;
}

inline std::map<std::type_index, std::string>& EnumerationNames()
{
    static std::map<std::type_index, std::string> names;
    return names;
}

// The Python class every enumeration's class derives from (set with the first
// class made).
inline PyObject*& EnumerationBase()
{
    static PyObject* base = nullptr;
    return base;
}

template <typename E>
concept WrittenAsText =
    std::is_enum_v<E> && !std::is_convertible_v<E, long long> && requires(std::ostream& out, E value) {
        out << value;
    };

// The library's text of a value of E (its output operator).
template <typename E>
std::string TextOf(long long value)
{
    std::ostringstream text;
    text << static_cast<E>(value);
    return text.str();
}

// The value of a constant the module publishes, as a Python int; a constant of
// an enumeration is noted with its enumeration (the module's start-up calls
// this once per constant, `name` being the constant's published name).
template <typename T>
PyObject* ConstantValue(const char* name, T value)
{
    if constexpr (std::is_enum_v<T>) {
        const long long number = static_cast<long long>(value);
        const char* raw = typeid(T).name();
        const std::string qualified = API::Demangle(*raw == '*' ? raw + 1 : raw);
        EnumerationNames().emplace(std::type_index(typeid(T)), qualified);
        Enumeration& enumeration = Enumerations()[qualified];
        const std::string prefix = PublishedEnumerationName(qualified) + "_";
        const std::string published = name;
        const std::string valueName =
            published.compare(0, prefix.size(), prefix) == 0 ? published.substr(prefix.size()) : published;
        enumeration.constants.push_back({published, valueName, number});
        if constexpr (WrittenAsText<T>) {
            enumeration.text = &TextOf<T>;
        }
        return PyLong_FromLongLong(number);
    } else {
        return PyLong_FromLongLong(static_cast<long long>(value));
    }
}

// E's enumeration once the shadow module made its class; null before, and for
// an enumeration the module publishes no constant of.
template <typename E>
const Enumeration* EnumerationOf()
{
    static const Enumeration* found = nullptr;
    if (!found) {
        const auto name = EnumerationNames().find(std::type_index(typeid(E)));
        const auto enumeration = name == EnumerationNames().end() ? Enumerations().end()
                                                                   : Enumerations().find(name->second);
        if (enumeration != Enumerations().end() && enumeration->second.klass) {
            found = &enumeration->second;
        }
    }
    return found;
}

template <typename E>
PyObject* EnumerationClass()
{
    const Enumeration* enumeration = EnumerationOf<E>();
    return enumeration ? enumeration->klass : nullptr;
}

// A value of E for Python: an int of E's class where there is one.
template <typename E>
PyObject* EnumerationToPython(E value)
{
    const long long number = static_cast<long long>(value);
    const Enumeration* enumeration = EnumerationOf<E>();
    if (!enumeration) {
        return PyLong_FromLongLong(number);
    }
    const auto made = enumeration->values.find(number);
    if (made != enumeration->values.end()) {
        Py_INCREF(made->second);
        return made->second;
    }
    return PyObject_CallFunction(enumeration->klass, "L", number);
}

// Sets a Python error and returns false when `input` is no value for an
// argument of E: not an int or a value of another of the module's
// enumerations (TypeError), or a number E cannot hold (ConfigError, as the API
// raises for a number E holds but has no value for: a number is never cut
// down to another one).
template <typename E>
bool EnumerationFromPython(PyObject* input, E& result, const char* function, int position, const char* typeName)
{
    // The errors name the enumeration as scripts do (its constants' prefix).
    if (!PyLong_Check(input)) {
        PyErr_Format(PyExc_TypeError, "in method '%s', argument %d of type '%s'", function, position,
                     PublishedEnumerationName(typeName).c_str());
        return false;
    }
    PyObject* base = EnumerationBase();
    if (Py_TYPE(input) != &PyLong_Type && base && PyObject_TypeCheck(input, reinterpret_cast<PyTypeObject*>(base)) &&
        reinterpret_cast<PyObject*>(Py_TYPE(input)) != EnumerationClass<E>()) {
        PyErr_Format(PyExc_TypeError, "in method '%s', argument %d of type '%s' is %R, a value of another enumeration",
                     function, position, PublishedEnumerationName(typeName).c_str(), input);
        return false;
    }
    using Number = std::underlying_type_t<E>;
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(input, &overflow);
    if (number == -1 && PyErr_Occurred()) {
        return false;
    }
    const bool held = overflow == 0 && std::in_range<Number>(number);
    if (!held) {
        PyObject* text = PyObject_Str(input);
        const char* digits = text ? PyUnicode_AsUTF8(text) : nullptr;
        if (digits) {
            const char* raw = typeid(E).name();
            try {
                throw API::PrivateExceptions::OutOfRange(
                    PublishedEnumerationName(API::Demangle(*raw == '*' ? raw + 1 : raw)) + " has no value " + digits);
            } catch (...) {
                SetPythonException();
            }
        }
        Py_XDECREF(text);
        return false;
    }
    result = static_cast<E>(static_cast<Number>(number));
    return true;
}

} // namespace bmpy
%}

// Every constant of the module goes through here (SWIG gives enumeration
// values the type int, and `$value` their C++ expression, which keeps theirs).
%typemap(constcode, noblock=1) int {
    SWIG_Python_SetConstant(d, "$symname", bmpy::ConstantValue("$symname", $value));
}

%typemap(in, noblock=1) enum SWIGTYPE {
    if (!bmpy::EnumerationFromPython($input, $1, "$symname", $argnum, "$1_type")) SWIG_fail;
}
%typemap(in, noblock=1) const enum SWIGTYPE & ($*1_ltype temp) {
    if (!bmpy::EnumerationFromPython($input, temp, "$symname", $argnum, "$*1_ltype")) SWIG_fail;
    $1 = &temp;
}
%typemap(out, noblock=1) enum SWIGTYPE {
    $result = bmpy::EnumerationToPython($1);
}
%typemap(out, noblock=1) const enum SWIGTYPE & {
    $result = bmpy::EnumerationToPython(*$1);
}

%inline %{
// (qualified enumeration name, constant name, value name, value) of every
// constant of an enumeration, each enumeration's in the order the module
// published them.
PyObject* _EnumerationConstants()
{
    PyObject* rows = PyList_New(0);
    for (const auto& [qualified, enumeration] : bmpy::Enumerations()) {
        for (const auto& constant : enumeration.constants) {
            PyObject* row = rows ? Py_BuildValue("(sssL)", qualified.c_str(), constant.name.c_str(),
                                                 constant.valueName.c_str(), constant.value)
                                 : nullptr;
            if (!row || PyList_Append(rows, row) != 0) {
                Py_XDECREF(row);
                Py_XDECREF(rows);
                return nullptr;
            }
            Py_DECREF(row);
        }
    }
    return rows;
}

// Makes `klass` (a subclass of `base`) the class of the values of the
// enumeration `qualified`, once.
PyObject* _EnumerationClassSet(const std::string& qualified, PyObject* klass, PyObject* base)
{
    const auto found = bmpy::Enumerations().find(qualified);
    if (found == bmpy::Enumerations().end() || found->second.klass || !PyType_Check(klass) || !PyType_Check(base)) {
        PyErr_Format(PyExc_ValueError, "no enumeration %s without a class, or no class given", qualified.c_str());
        return nullptr;
    }
    bmpy::Enumeration& enumeration = found->second;
    for (const auto& constant : enumeration.constants) {
        if (enumeration.values.count(constant.value) == 0) {
            PyObject* value = PyObject_CallFunction(klass, "L", constant.value);
            if (!value) {
                return nullptr;
            }
            enumeration.values.emplace(constant.value, value);
        }
    }
    Py_INCREF(klass);
    enumeration.klass = klass;
    if (!bmpy::EnumerationBase()) {
        Py_INCREF(base);
        bmpy::EnumerationBase() = base;
    }
    Py_RETURN_NONE;
}

// The library's text of `value` of the enumeration `qualified` (its output
// operator), or the name of its constant where the library has none; an
// OutOfRange ConfigError for a value outside the enumeration.
std::string _EnumerationText(const std::string& qualified, long long value)
{
    const auto found = bmpy::Enumerations().find(qualified);
    if (found != bmpy::Enumerations().end()) {
        const bmpy::Enumeration& enumeration = found->second;
        for (const auto& constant : enumeration.constants) {
            if (constant.value == value) {
                return enumeration.text ? enumeration.text(value) : constant.valueName;
            }
        }
    }
    throw API::PrivateExceptions::OutOfRange(bmpy::PublishedEnumerationName(qualified) + " has no value " +
                                             std::to_string(value));
}
%}
