// The named lists of API objects: what the API's object-list getters return
// (TxStreamGet gives a StreamList, UsersGet a UserList, ...) and what scripts
// may build and pass to the API.
//
// A list of API objects is a Python list of the objects' checked handles,
// refusing anything else: a C++ vector of the objects' addresses would hand a
// destroyed object's address back to the API or to Python and crash, where a
// handle raises ReferenceError. The API takes these lists (or any sequence of
// handles) wherever it takes a vector of objects, and owns none of the objects.
// Besides Python's list methods they offer those of the module's other lists
// (containers.i), checked the same way: erase and insert take an index or an
// iterator of the list itself.

%pythoncode %{
import sys as _sys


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

    def _count(self, count, method):
        if not isinstance(count, int):
            raise TypeError("%s.%s takes an int count, not %s" % (type(self).__name__, method, type(count).__name__))
        if count < 0:
            raise OverflowError("%s.%s takes a count of 0 or more, not %d" % (type(self).__name__, method, count))
        if count > _sys.maxsize:
            raise MemoryError("%s cannot hold %d items" % (type(self).__name__, count))
        return count

    def _index(self, position, past_end_allowed):
        """The index `position` (an int, or an iterator of this list) stands at."""
        if isinstance(position, SwigPyIterator):
            return _ObjectListIndex(self, position, past_end_allowed)
        return position

    def _nonempty(self, method):
        if not self:
            raise IndexError("%s() of an empty %s" % (method, type(self).__name__))

    def append(self, item):
        super().append(self._checked(item))

    push_back = append

    def insert(self, position, *item):
        """insert(position, item) or insert(position, count, item); `position`
        is an index (as for Python's list) or an iterator of this list. With an
        iterator, returns an iterator at the inserted item."""
        if len(item) == 2:
            count, item = self._count(item[0], "insert"), self._checked(item[1])
            index = self._index(position, True)
            self[index:index] = [item] * count
            return None
        if len(item) != 1:
            raise TypeError("insert takes a position and an item, or a position, a count and an item")
        index = self._index(position, True)
        super().insert(index, self._checked(item[0]))
        return _ObjectListIterator(self, index, False) if isinstance(position, SwigPyIterator) else None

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

    def empty(self):
        return not self

    def front(self):
        self._nonempty("front")
        return self[0]

    def back(self):
        self._nonempty("back")
        return self[-1]

    def pop_back(self):
        self._nonempty("pop_back")
        del self[-1]

    def iterator(self):
        return _ObjectListIterator(self, 0, False)

    def begin(self):
        return _ObjectListIterator(self, 0, False)

    def end(self):
        return _ObjectListIterator(self, len(self), False)

    def rbegin(self):
        return _ObjectListIterator(self, 0, True)

    def rend(self):
        return _ObjectListIterator(self, len(self), True)

    def erase(self, position, last=None):
        """erase(position) or erase(first, last); positions are indexes or
        iterators of this list. With iterators, returns an iterator at the item
        that followed the erased ones."""
        if last is None:
            index = self._index(position, False)
            del self[index]
        else:
            index, end = self._index(position, True), self._index(last, True)
            if index > end:
                raise ValueError("the range to erase ends before it begins")
            del self[index:end]
        return _ObjectListIterator(self, index, False) if isinstance(position, SwigPyIterator) else None

    def resize(self, count, item=None):
        count = self._count(count, "resize")
        del self[count:]
        super().extend([self._checked(item)] * (count - len(self)))

    def reserve(self, count):
        self._count(count, "reserve")
%}

%define %object_list(NAME, ELEMENT)
%pythoncode %{
class NAME(_ObjectList):
    _element = ELEMENT


ELEMENT._object_list = NAME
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
%object_list(HTTPClientList, HTTPClient)
%object_list(HTTPServerList, HTTPServer)
%object_list(HTTPMultiClientList, HTTPMultiClient)
%object_list(HTTPMultiServerList, HTTPMultiServer)
%object_list(TCPResultDataList, TCPResultData)
%object_list(HTTPResultDataList, HTTPResultData)
%object_list(HTTPMultiDataList, HTTPMultiResultData)
%pythoncode %{
HTTPMultiResultDataList = HTTPMultiDataList
%}
%object_list(HTTPResultSnapshotList, HTTPResultSnapshot)
%object_list(TCPResultSnapshotList, TCPResultSnapshot)
%object_list(TCPTunnelList, TCPTunnel)
%object_list(TelnetClientList, TelnetClient)
%object_list(FrameResultSnapshotList, FrameResultSnapshot)
%object_list(FrameModifierFieldIncrementalList, FrameFieldModifierIncremental)
%object_list(FrameModifierFieldRandomList, FrameFieldModifierRandom)
%object_list(LatencyBasicList, LatencyBasic)
%object_list(LatencyBasicResultDataList, LatencyBasicResultData)
%object_list(LatencyDistributionList, LatencyDistribution)
%object_list(Layer25VlanList, VLANTag)
%object_list(Layer25PPPoEList, PPPoEClient)
%object_list(PAPProtocolList, PAPProtocol)
%object_list(CHAPProtocolList, CHAPProtocol)
%object_list(IPCPProtocolList, IPv4CPProtocol)
%object_list(IPv6CPProtocolList, IPv6CPProtocol)
%object_list(OutOfSequenceResultDataList, OutOfSequenceResultData)
%object_list(LatencyDistributionResultDataList, LatencyDistributionResultData)
%object_list(ICMPEchoSessionList, ICMPEchoSession)
%object_list(ICMPv6EchoSessionList, ICMPv6EchoSession)
%object_list(PhysicalInterfaceList, PhysicalInterface)
%object_list(ScheduleGroupList, ScheduleGroup)
%object_list(ScheduleList, Schedule)
%object_list(StreamList, Stream)
%object_list(StreamResultList, StreamResultData)
%object_list(TriggerBasicList, TriggerBasic)
%object_list(TriggerSizeDistributionList, TriggerSizeDistribution)
%object_list(OutOfSequenceList, OutOfSequence)
%object_list(CaptureRawPacketList, CaptureRawPacket)
%object_list(CapturedFrameList, CapturedFrame)
%object_list(TriggerBasicResultDataList, TriggerBasicResultData)
%object_list(UserList, User)
