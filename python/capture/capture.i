// Raw packet captures of a port (BurstmillPort.RxCaptureBasicAdd), their
// result snapshot and the captured frames it downloads. Included after
// receivers.i, whose Rx they derive from.


// A capture's frames come by the hundred thousand. Their list is built with the
// cyclic collector paused: every frame adds two tracked objects, and a million
// of them would otherwise set off full collections over everything the script
// holds, again and again as the list grows (the cost per frame grew with the
// capture). Each frame's object gets its handle as an attribute of its own,
// without a dictionary, until something first asks for one.
%{
namespace bmpy {

inline PyObject* FrameObject(API::CapturedFrame* frame, PyTypeObject* type, PyObject* noArguments,
                             swig_type_info* handleType)
{
    auto* handle = new CheckedHandle{proxy::Proxy<API::AbstractObject>(frame)};
    PyObject* self = SwigPyObject_New(handle, handleType, SWIG_POINTER_OWN);
    if (!self) {
        return nullptr;
    }
    PyObject* instance = type->tp_new(type, noArguments, nullptr);
    if (instance && PyObject_GenericSetAttr(instance, SWIG_This(), self) != 0) {
        Py_CLEAR(instance);
    }
    Py_DECREF(self);
    return instance;
}

// About a millisecond of work between two looks for Ctrl-C.
inline constexpr std::size_t kFramesBetweenSignalChecks = 4096;

inline PyObject* FramesToPython(const std::vector<API::CapturedFrame*>& frames, swig_type_info* classType,
                                swig_type_info* handleType)
{
    auto* data = classType ? static_cast<SwigPyClientData*>(classType->clientdata) : nullptr;
    if (!data || !data->klass || !PyType_Check(data->klass)) {
        return ObjectsToPython<API::CapturedFrame>(frames, classType, handleType);
    }
    auto* type = reinterpret_cast<PyTypeObject*>(data->klass);
    PyObject* items = PyList_New(static_cast<Py_ssize_t>(frames.size()));
    PyObject* noArguments = PyTuple_New(0);
    if (!items || !noArguments) {
        Py_XDECREF(items);
        Py_XDECREF(noArguments);
        return nullptr;
    }
    const int collecting = PyGC_Disable();
    bool failed = false;
    for (std::size_t n = 0; n < frames.size() && !failed; ++n) {
        PyObject* item = frames[n] ? FrameObject(frames[n], type, noArguments, handleType) : Py_NewRef(Py_None);
        failed = item == nullptr;
        PyList_SET_ITEM(items, static_cast<Py_ssize_t>(n), failed ? Py_NewRef(Py_None) : item);
        // A list of millions takes seconds: Ctrl-C ends it as it ends a wait.
        if (!failed && n % kFramesBetweenSignalChecks == kFramesBetweenSignalChecks - 1) {
            failed = PyErr_CheckSignals() != 0;
        }
    }
    if (collecting) {
        PyGC_Enable();
    }
    Py_DECREF(noArguments);
    PyObject* list = failed ? nullptr : NewObjectList(classType);
    if (list && PyList_SetSlice(list, 0, 0, items) != 0) {
        Py_CLEAR(list);
    }
    Py_DECREF(items);
    return list;
}

} // namespace bmpy
%}

// Frames a script makes itself (CapturedFrame(parent, timestamp, bytes)) belong
// to their Python object. Its `this` is the frame's checked handle with, chained
// behind it, the frame's owner, which deletes the frame when the object goes,
// under the library lock (the frame leaves its parent's list of children then).
// Nothing else deletes such a frame: its parent lists it without owning it, and
// a parent that goes first leaves it a root (ParentGet() then gives None).
// Other handles of it (a child's ParentGet()) raise ReferenceError once it is gone.
%{
namespace bmpy {

struct ScriptFrameOwner {
    API::CapturedFrame* frame;

    ~ScriptFrameOwner()
    {
        WithLibraryHeld([this] { delete frame; });
    }
};

// The `this` of a frame the script made: its handle, then its owner. Null with
// a Python error set on failure, the frame deleted then. Needs the library lock.
inline PyObject* ScriptFrameToPython(API::CapturedFrame* frame, swig_type_info* handleType,
                                     swig_type_info* ownerType)
{
    auto* owner = new ScriptFrameOwner{frame};
    PyObject* owning = SwigPyObject_New(owner, ownerType, SWIG_POINTER_OWN);
    if (!owning) {
        delete owner;
        return nullptr;
    }
    auto* handle = new CheckedHandle{proxy::Proxy<API::AbstractObject>(frame)};
    PyObject* self = SwigPyObject_New(handle, handleType, SWIG_POINTER_OWN);
    PyObject* chained = self ? SwigPyObject_append(self, owning) : nullptr;
    Py_DECREF(owning);
    if (!chained) {
        if (self) {
            Py_DECREF(self);
        } else {
            delete handle;
        }
        return nullptr;
    }
    Py_DECREF(chained);
    return self;
}

} // namespace bmpy
%}

%rename(_ScriptFrameOwner) bmpy::ScriptFrameOwner;
%nodefaultctor bmpy::ScriptFrameOwner;
// Runs from Python's deallocation: waits for the library lock itself, Ctrl-C or not.
%exception bmpy::ScriptFrameOwner::~ScriptFrameOwner {
    $action
}
namespace bmpy {
struct ScriptFrameOwner {
    ~ScriptFrameOwner();
};
}

%typemap(out, noblock=1) API::CapturedFrame* CapturedFrame {
    $result = bmpy::ScriptFrameToPython($1, $descriptor(bmpy::CheckedHandle *), $descriptor(bmpy::ScriptFrameOwner *));
}

// A frame's bytes from any bytes-like object (bytes, bytearray, memoryview).
%typemap(in, noblock=1) const std::vector<unsigned char>& bytes (std::vector<unsigned char> temp) {
    {
        Py_buffer view;
        if (PyObject_GetBuffer($input, &view, PyBUF_SIMPLE) != 0) {
            PyErr_Format(PyExc_TypeError, "in method '%s', argument %d: a bytes-like object is required, not '%s'",
                         "$symname", $argnum, Py_TYPE($input)->tp_name);
            SWIG_fail;
        }
        const auto* first = static_cast<const unsigned char*>(view.buf);
        temp.assign(first, first + view.len);
        PyBuffer_Release(&view);
    }
    $1 = &temp;
}
%typemap(freearg) const std::vector<unsigned char>& bytes ""
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) const std::vector<unsigned char>& bytes {
    $1 = PyObject_CheckBuffer($input) ? 1 : 0;
}

%typemap(out, noblock=1) std::vector<API::CapturedFrame*> FramesGet {
    $result = bmpy::FramesToPython($1, $descriptor(API::CapturedFrame *), $descriptor(bmpy::CheckedHandle *));
}

%typemap(out) const std::vector<unsigned char>& BufferGet {
    $result = PyBytes_FromStringAndSize(reinterpret_cast<const char*>($1->data()),
                                        static_cast<Py_ssize_t>($1->size()));
}

namespace API {

class CaptureResultSnapshot;
class CapturedFrame;

class Capture : public Rx {
public:
    std::string FileNameRemoteGet();
    void Start();
    void Stop();
    CaptureResultSnapshot* ResultGet();
};

class CaptureRawPacket : public Capture {
public:
    void FilterSet(const std::string& filter);
    std::string FilterGet() const;
    std::string FileNameRemoteGet();
    void Start();
    void Stop();
    CaptureResultSnapshot* ResultGet();
    long long RefreshLimitGet() const;
    void RefreshLimitSet(long long limitBytes);
};

class CaptureResultSnapshot : public AbstractRefreshableResult {
public:
    long long PacketCountGet() const;
    long long ByteCountGet() const;
    long long ErrorCountGet() const;
    long long CaptureDurationGet() const;
    std::string StateNameGet() const;
    long long RefreshTimestampGet() const;
    std::vector<CapturedFrame*> FramesGet();
    CapturedFrame* FramesGetByIndex(unsigned int index);
    const std::string& PcapLastFileNameGet() const;
    void Clear();
    void PcapSave(const std::string& fileName);
    void PcapNanoSave(const std::string& fileName);
};

class CapturedFrame : public AbstractObject {
public:
    %extend {
        CapturedFrame(AbstractObject& parent, long long timestampNs, const std::vector<unsigned char>& bytes)
        {
            return new API::CapturedFrame(parent, timestampNs, bytes);
        }
    }
    long long TimestampGet() const;
    const std::vector<unsigned char>& BufferGet() const;
    size_t LengthGet() const;
    std::string BytesGet() const;
};
}
