// Checked handles. A Python object of an API class never holds the object's
// address alone: it owns a CheckedHandle, whose proxy falls null when the
// object's parent destroys it (ServerRemove, PortDestroy, DestroyInstance, ...).
// Reaching a gone object raises ReferenceError naming the class instead of
// touching freed memory. Python owns the handle, never the API object.
//
// Every handle shares one SWIG type (bmpy::CheckedHandle); the Python class a
// handle shows up as comes from the static type the API returned, and whether a
// handle fits an argument is decided by dynamic_cast on the live object, so no
// address is ever reinterpreted.

%{
namespace bmpy {

// Two handles of one object are equal: their proxies hold the same address
// (proxy::Proxy::Address), compared, never dereferenced.
struct CheckedHandle {
    proxy::Proxy<API::AbstractObject> object;
};

// Interrupted: Ctrl-C ended the wait for the library lock (threads.i); its
// error is set.
enum class HandleState { Live, None, Foreign, Stale, Interrupted };

// A handle is resolved under the library lock, which the call then keeps until
// it returns to Python: no other thread destroys the object meanwhile.

inline HandleState LookUpHandle(PyObject* input, swig_type_info* handleType, API::AbstractObject*& object)
{
    object = nullptr;
    if (input == Py_None) {
        return HandleState::None;
    }
    SwigPyObject* self = SWIG_Python_GetSwigThis(input);
    if (!self || self->ty != handleType || !self->ptr) {
        if (PyErr_Occurred()) {
            PyErr_Clear();
        }
        return HandleState::Foreign;
    }
    if (!HoldLibrary()) {
        return HandleState::Interrupted;
    }
    object = static_cast<CheckedHandle*>(self->ptr)->object.TryGet();
    return object ? HandleState::Live : HandleState::Stale;
}

// The type of an argument as scripts know it, for the errors that name it:
// the class without its namespace ("API::Stream &" is "Stream"), a list of
// them "list of Stream".
inline std::string PublishedArgumentType(const char* type)
{
    const std::string text(type);
    const std::size_t start = text.find("API::");
    if (start == std::string::npos) {
        return text;
    }
    const std::size_t name = start + 5;
    const std::size_t end = text.find_first_of(" *&,>", name);
    const std::string shown = text.substr(name, end == std::string::npos ? std::string::npos : end - name);
    return text.compare(0, 11, "std::vector") == 0 ? "list of " + shown : shown;
}

// TypeError (ValueError for a None) naming the argument as scripts know it.
inline void RaiseArgumentMismatch(PyObject* type, const char* prefix, const char* function, int position,
                                  const char* typeName)
{
    PyErr_Format(type, "%sin method '%s', argument %d of type '%s'", prefix, function, position,
                 PublishedArgumentType(typeName).c_str());
}

inline void RaiseStale(PyObject* input)
{
    PyErr_Format(PyExc_ReferenceError, "%s: the object no longer exists (its owner destroyed it)",
                 Py_TYPE(input)->tp_name);
}

// Sets a Python error and returns false when `input` cannot be passed as a T.
// None is accepted only where the API takes a pointer (`nullable`).
template <typename T>
bool ObjectFromPython(PyObject* input, swig_type_info* handleType, T*& result, bool nullable,
                      const char* function, int position, const char* typeName)
{
    API::AbstractObject* object = nullptr;
    switch (LookUpHandle(input, handleType, object)) {
    case HandleState::None:
        if (nullable) {
            result = nullptr;
            return true;
        }
        RaiseArgumentMismatch(PyExc_ValueError, "invalid null reference ", function, position, typeName);
        return false;
    case HandleState::Stale:
        RaiseStale(input);
        return false;
    case HandleState::Interrupted:
        return false;
    case HandleState::Live:
        result = dynamic_cast<T*>(object);
        if (result) {
            return true;
        }
        break;
    case HandleState::Foreign:
        break;
    }
    RaiseArgumentMismatch(PyExc_TypeError, "", function, position, typeName);
    return false;
}

// For overload resolution: a gone object still counts as a fit, so that the
// call then reports it as gone rather than as a type mismatch.
template <typename T>
bool IsHandleOf(PyObject* input, swig_type_info* handleType)
{
    API::AbstractObject* object = nullptr;
    switch (LookUpHandle(input, handleType, object)) {
    case HandleState::Live:
        return dynamic_cast<T*>(object) != nullptr;
    case HandleState::Stale:
        return true;
    default:
        return false;
    }
}

// A new Python object of `classType`'s Python class holding a new handle of
// `object`; None for null.
inline PyObject* ObjectToPython(API::AbstractObject* object, swig_type_info* classType, swig_type_info* handleType)
{
    if (!object) {
        Py_RETURN_NONE;
    }
    auto* handle = new CheckedHandle{proxy::Proxy<API::AbstractObject>(object)};
    PyObject* self = SwigPyObject_New(handle, handleType, SWIG_POINTER_OWN);
    auto* data = classType ? static_cast<SwigPyClientData*>(classType->clientdata) : nullptr;
    if (!self || !data) {
        return self;
    }
    PyObject* instance = SWIG_Python_NewShadowInstance(data, self);
    Py_DECREF(self);
    return instance;
}

// As ObjectToPython, in the object's own class where the module publishes it
// (a stream handed out as AbstractObject arrives as Stream), else in
// `classType`'s.
inline PyObject* ObjectToPythonAsItself(API::AbstractObject* object, swig_type_info* classType,
                                        swig_type_info* handleType)
{
    if (object) {
        const char* name = typeid(*object).name();
        if (*name == '*') {
            ++name;
        }
        swig_type_info* own = SWIG_TypeQuery((API::Demangle(name) + " *").c_str());
        if (own && own->clientdata) {
            classType = own;
        }
    }
    return ObjectToPython(object, classType, handleType);
}

// A new, empty list of the named type for objects of `classType`'s Python class
// (StreamList for Stream, ...; lists.i names it on each element class as
// `_object_list`), or of Python's list where there is none.
inline PyObject* NewObjectList(swig_type_info* classType)
{
    auto* data = classType ? static_cast<SwigPyClientData*>(classType->clientdata) : nullptr;
    PyObject* listType = data && data->klass ? PyObject_GetAttrString(data->klass, "_object_list") : nullptr;
    if (!listType) {
        PyErr_Clear();
        return PyList_New(0);
    }
    PyObject* list = PyObject_CallNoArgs(listType);
    Py_DECREF(listType);
    if (list && !PyList_Check(list)) {
        Py_DECREF(list);
        PyErr_SetString(PyExc_TypeError, "a list type of API objects is not a list");
        return nullptr;
    }
    return list;
}

// `asItself`: each object in its own class (ObjectToPythonAsItself); the list
// is still the one of `classType`.
template <typename T>
PyObject* ObjectsToPython(const std::vector<T*>& objects, swig_type_info* classType, swig_type_info* handleType,
                          bool asItself = false)
{
    PyObject* list = NewObjectList(classType);
    if (!list) {
        return nullptr;
    }
    for (T* object : objects) {
        PyObject* item = asItself ? ObjectToPythonAsItself(object, classType, handleType)
                                  : ObjectToPython(object, classType, handleType);
        const int failed = item ? PyList_Append(list, item) : -1;
        Py_XDECREF(item);
        if (failed) {
            Py_DECREF(list);
            return nullptr;
        }
    }
    return list;
}

template <typename T>
bool ObjectsFromPython(PyObject* input, swig_type_info* handleType, std::vector<T*>& result, const char* function,
                       int position, const char* typeName)
{
    PyObject* items = PySequence_Fast(input, "");
    if (!items) {
        RaiseArgumentMismatch(PyExc_TypeError, "", function, position, typeName);
        return false;
    }
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
    result.clear();
    result.reserve(static_cast<std::size_t>(count));
    // Long lists (a batched refresh of thousands of results) hold few classes,
    // and a dynamic_cast through the API classes' many bases costs more than
    // the rest of a refresh per object. Where the cast goes from an object
    // depends on the object's dynamic class alone, so the cast's adjustment is
    // taken once per class and reused for the objects of that class.
    const std::type_info* castClass = nullptr;
    std::ptrdiff_t castAdjustment = 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(items, i);
        API::AbstractObject* live = nullptr;
        if (LookUpHandle(item, handleType, live) == HandleState::Live && castClass != nullptr &&
            typeid(*live) == *castClass) {
            result.push_back(reinterpret_cast<T*>(reinterpret_cast<char*>(live) + castAdjustment));
            continue;
        }
        T* object = nullptr;
        if (!ObjectFromPython(item, handleType, object, false, function, position, typeName)) {
            Py_DECREF(items);
            return false;
        }
        if (live != nullptr && object != nullptr) {
            castClass = &typeid(*live);
            castAdjustment = reinterpret_cast<char*>(object) - reinterpret_cast<char*>(live);
        }
        result.push_back(object);
    }
    Py_DECREF(items);
    return true;
}

} // namespace bmpy
%}

// The handle type itself: Python owns and deletes it; scripts never name it.
%rename(_CheckedHandle) bmpy::CheckedHandle;
%nodefaultctor bmpy::CheckedHandle;
namespace bmpy {
struct CheckedHandle {
    ~CheckedHandle();
};
}

// Makes TYPE travel as a checked handle in every direction: self, pointer and
// reference arguments, results, and lists of either.
%define %checked_handle(TYPE)
%nodefaultctor TYPE;
%nodefaultdtor TYPE;
%typemap(in, noblock=1) TYPE *self {
    if (!bmpy::ObjectFromPython($input, $descriptor(bmpy::CheckedHandle *), $1, false, "$symname", $argnum,
                                "$1_type")) SWIG_fail;
}
%typemap(in, noblock=1) TYPE * {
    if (!bmpy::ObjectFromPython($input, $descriptor(bmpy::CheckedHandle *), $1, true, "$symname", $argnum,
                                "$1_type")) SWIG_fail;
}
%typemap(in, noblock=1) TYPE & {
    if (!bmpy::ObjectFromPython($input, $descriptor(bmpy::CheckedHandle *), $1, false, "$symname", $argnum,
                                "$1_type")) SWIG_fail;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) TYPE *, TYPE & {
    $1 = bmpy::IsHandleOf< TYPE >($input, $descriptor(bmpy::CheckedHandle *)) ? 1 : 0;
}
%typemap(out, noblock=1) TYPE *, TYPE & {
    $result = bmpy::ObjectToPython($1, $descriptor(TYPE *), $descriptor(bmpy::CheckedHandle *));
}
%typemap(out, noblock=1) std::vector< TYPE * > {
    $result = bmpy::ObjectsToPython< TYPE >($1, $descriptor(TYPE *), $descriptor(bmpy::CheckedHandle *));
}
%typemap(in, noblock=1) const std::vector< TYPE * > & (std::vector< TYPE * > temp) {
    if (!bmpy::ObjectsFromPython< TYPE >($input, $descriptor(bmpy::CheckedHandle *), temp, "$symname", $argnum,
                                         "$1_type")) SWIG_fail;
    $1 = &temp;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) const std::vector< TYPE * > & {
    $1 = PySequence_Check($input) ? 1 : 0;
}
%enddef

%inline %{
// The identity behind a handle (0 for anything else), so that handles of one
// object compare equal and hash alike, also after the object is gone.
unsigned long long _HandleIdentity(PyObject* input)
{
    SwigPyObject* self = SWIG_Python_GetSwigThis(input);
    if (!self || self->ty != SWIGTYPE_p_bmpy__CheckedHandle || !self->ptr) {
        PyErr_Clear();
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(static_cast<bmpy::CheckedHandle*>(self->ptr)->object.Address());
}
%}
