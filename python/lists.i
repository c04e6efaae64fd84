// The named list, map and pair types scripts may build and pass to the API.
//
// A list of API objects is a Python list of the objects' checked handles,
// refusing anything else: a C++ vector of the objects' addresses would hand a
// destroyed object's address back to the API or to Python and crash, where a
// handle raises ReferenceError. The API takes these lists (or any sequence of
// handles) wherever it takes a vector of objects, and owns none of the objects.

%include <std_map.i>
%include <std_pair.i>

%pythoncode %{
class _ObjectList(list):
    """A list that holds only objects of one API class (None allowed, as the
    API's lists of pointers do; the API refuses a None where it needs an object)."""

    _element = AbstractObject

    def __init__(self, items=()):
        super().__init__(self._checked(item) for item in items)

    @classmethod
    def _checked(cls, item):
        if item is not None and not isinstance(item, cls._element):
            raise TypeError("%s holds %s objects, not %s" % (cls.__name__, cls._element.__name__,
                                                             type(item).__name__))
        return item

    def append(self, item):
        super().append(self._checked(item))

    push_back = append

    def insert(self, index, item):
        super().insert(index, self._checked(item))

    def extend(self, items):
        super().extend(self._checked(item) for item in items)

    def __iadd__(self, items):
        self.extend(items)
        return self

    def __setitem__(self, index, item):
        if isinstance(index, slice):
            super().__setitem__(index, [self._checked(one) for one in item])
        else:
            super().__setitem__(index, self._checked(item))

    def size(self):
        return len(self)

    def erase(self, index):
        del self[index]

    def resize(self, count):
        del self[count:]
        super().extend([None] * (count - len(self)))

    def reserve(self, count):
        pass
%}

%define %object_list(NAME, ELEMENT)
%pythoncode %{
class NAME(_ObjectList):
    _element = ELEMENT
%}
%enddef

%object_list(AbstractObjectList, AbstractObject)
%object_list(AbstractRefreshableResultList, AbstractRefreshableResult)
%object_list(BurstmillInterfaceList, BurstmillInterface)
%object_list(BurstmillPortList, BurstmillPort)
%object_list(BurstmillPortResultDataList, BurstmillPortResultData)
%object_list(BurstmillServerList, BurstmillServer)
%object_list(CapabilityList, Capability)
%object_list(FrameList, Frame)
%object_list(FrameResultDataList, FrameResultData)
%object_list(FrameResultSnapshotList, FrameResultSnapshot)
%object_list(FrameModifierFieldIncrementalList, FrameFieldModifierIncremental)
%object_list(FrameModifierFieldRandomList, FrameFieldModifierRandom)
%object_list(Layer25VlanList, VLANTag)
%object_list(PhysicalInterfaceList, PhysicalInterface)
%object_list(ScheduleGroupList, ScheduleGroup)
%object_list(ScheduleList, Schedule)
%object_list(StreamList, Stream)
%object_list(StreamResultList, StreamResultData)
%object_list(UserList, User)

%template(IntegerList) std::vector<int>;
%template(UnsignedIntegerList) std::vector<unsigned int>;
%template(Int64List) std::vector<long long>;
%template(Buffer) std::vector<unsigned char>;
%template(BufferList) std::vector<std::vector<unsigned char> >;
%template(Stats) std::map<std::string, long long>;
%template(StatsList) std::vector<std::map<std::string, long long> >;
%template(StatsByTime) std::map<long long, std::map<std::string, long long> >;
%template(Int64StringMap) std::map<long long, std::string>;
%template(Int64Pair) std::pair<long long, long long>;
