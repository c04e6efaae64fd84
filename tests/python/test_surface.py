"""What the module publishes, and what it keeps to itself.

The published classes, their methods and their bases are read from the API
headers (tools/api_headers.py parses them with regular expressions), so that the
headers are the one list of what scripts get. The rule:

- A published class is one declared with `class` directly in namespace API, in a
  header under api/ or in VALUE_HEADERS, that is not a class template and not
  listed in KEPT_OUT_CLASSES or MERGED_CLASSES. Class templates, structs (traits,
  command lists, policies), namespace Detail and nested classes (a class's Impl)
  are how the library builds its classes, never the surface.
- Its methods are its public member functions, with those of the unpublished
  classes and class templates it derives from publicly (a snapshot's counters
  come from CounterResultSnapshot and ResultCounters; a thin class over a core
  template gets the template's), minus KEPT_OUT_METHODS and KEPT_OUT. Each must
  be callable on the Python class, wrapped by `_burstmill` as `<Class>_<Method>`
  for the class or a published base; each kept-out one must not be reachable.
- Its Python bases are the nearest published classes on its public base paths.

So a class or public method added to a header fails here, naming it, until an
interface file in python/<family>/ publishes it. What the module keeps to itself
on purpose goes into the lists below with a one-line reason: a class into
KEPT_OUT_CLASSES (or MERGED_CLASSES when its methods are published on the classes
deriving from it), a method into KEPT_OUT under the class that declares it.
"not yet published" marks a gap to close in the module; those entries fail the
test once the module publishes them, so that they are taken out.

The enumerations come from the headers too: each one of namespace API, or in
the public part of a published class, must reach the module as one constant per
enumerator with the header's value (KEPT_OUT_ENUMERATIONS names the exceptions).
The named lists of API objects are read from the interface files (`%object_list`
in python/**/*.i); every class a published method hands out or takes in a
`std::vector<Class*>` must have one. So a family adds no row here for either.

Everything else (the constants outside enumerations, module functions, lists of
plain values, defaults) is in the tables further down. Flat functions and
constants are looked up in the extension `_burstmill`, classes in the shadow
module `burstmill` that scripts import."""

import re
import socket
import sys
import threading
from pathlib import Path
from types import SimpleNamespace

import pytest

import burstmill

sys.path.insert(0, str(Path(__file__).parent / "tools"))
from api_headers import ClassIndex, read_declarations  # noqa: E402
from api_interfaces import read_object_lists  # noqa: E402

SOURCE = Path(__file__).resolve().parents[2]
# The plain value types scripts build themselves live below the API layers, as
# does the registry of live objects (LeakChecker).
VALUE_HEADERS = ["common/DataSize.h", "common/Duration.h", "common/DataRate.h", "common/InstanceCounter.h"]

# Classes of namespace API the module does not publish, nor their methods, and why.
KEPT_OUT_CLASSES = {
    # The object framework: scripts see AbstractObject and what derives from it.
    "AttributeTable": "description attributes are read through DescriptionGet",
    "MetaData": "the object tree behind DescriptionGet",
    "WithBackReference": "a child's link to its owner, internal",
    "AbstractMetaDataPrinter": "DescriptionGet prints",
    "MetaDataPlainTextPrinter": "DescriptionGet prints",
    "CommunicationCompatibility": "server version checks made when connecting",
    "AbstractBurstmillServer": "schedules reach their connection through this; scripts get BurstmillServer",
    "AbstractAsyncResult": "pending replies of asynchronous calls, internal",
    "RefreshMakesFetchedChildren": "how an object's refresh walks the children it made, internal",
    "InterfaceDiscovery": "a connection's interface list, published through BurstmillServer",
    "ServerErrorTranslation": "server errors become the module's exceptions",
    "UserList": "a connection's users, published through BurstmillServer.UsersGet (the module's UserList is a list)",
    "FieldModifierBinding": "the wire binding of a frame's field modifiers, internal",
    "TCPTunnelServer": "the listener and relayed connections of a started TCPTunnel, internal",
    # What the library's shared pieces take their owner by: scripts hold the owners themselves.
    "Owner": "what a result, tag or session information asks of the object that owns it, internal",
    "SampledHistory": "what a snapshot asks of its owner's history, internal",
    "HTTPSessionOwner": "what an HTTP session's information asks of its client or server, internal",
    "HTTPRequestOwner": "what an HTTP session's information asks of its client, internal",
    # RTP and RTCP belong to the library's own interface: the module publishes none of them.
    **{name: "RTP and RTCP are reached through the C++ API only" for name in [
        "RTPProtocol", "RTPSessionInfo", "RTPInboundResult", "RTPOutboundResult", "RTCPProtocol",
        "RTCPSessionInfo", "RTCPInboundResult", "RTCPInboundReceiverDetails", "RTCPOutboundResult"]},
    # The IGMP schedules belong to the library's programming interface only.
    "IGMPJoin": "an IGMP schedule, made through the session's createSchedule in C++ only",
    "IGMPLeave": "an IGMP schedule, made through the session's createSchedule in C++ only",
    "IGMPIPMulticastListen": "an IGMP schedule, made through the session's createSchedule in C++ only",
    # Errors reach scripts as Python exceptions (core/test_exceptions.py).
    "Exception": "published as BurstmillAPIException",
    "CountedInstance": "each API object's own registration with LeakChecker",
}

# Classes the module does not publish as such: their public methods are
# published on every class deriving from them (as class templates' are).
MERGED_CLASSES = {
    "Result": "the counters' interfaces",
    "ResultCounters": "the counters' interfaces",
    "ResultValidated": "the counters' interfaces",
    "ResultOutOfSequence": "the counters' interfaces",
    "ResultCountersSizeDistribution": "the counters' interfaces",
    "ResultLatency": "the counters' interfaces",
    "ResultLatencyDistribution": "the counters' interfaces",
    "AbstractStream": "the settings every stream has",
    "SizeModifier": "what the stream-wide size modifiers share",
    "TCPResultCounters": "the counters' interfaces",
    "TCPCountersFromMap": "the counters' interfaces",
    "HTTPResultCounters": "the counters' interfaces",
    "HTTPCountersFromMap": "the counters' interfaces",
    "HTTPMultiResultCounters": "the counters' interfaces",
    "HTTPMultiCountersFromMap": "the counters' interfaces",
}

# Methods no published class offers scripts: the object life-cycle belongs to
# the owner that creates and destroys the object, descriptions to DescriptionGet,
# and results refresh through Refresh and the root's ResultsRefresh.
KEPT_OUT_METHODS = {"Initialize", "Finalize", "DescriptionAttributes", "AcceptResult", "AppendToBatch"}

# Class -> {method: why the module keeps it to itself}. An entry holds for the
# classes deriving from that class too: an override stays out with the method
# it overrides.
WIRE_FORM = "the settings as the server takes them; scripts use the published getters and setters"
TAG_SETTINGS = "what the analyser sends for its receive tag; scripts go through FrameTagGet and FrameTagSet"
RX_SNAPSHOT_CLEAR = "the analyser's ResultClear clears its snapshot"
NOT_YET_PUBLISHED = "not yet published"
MLD_SCRIPT_SCHEDULE = "a script's own MLD schedule is made and deleted, nothing else: it is in no session's list"
KEPT_OUT = {
    "AbstractObject": {"RefreshImpl": "the step Refresh runs on each object; scripts call Refresh"},
    "AbstractRefreshableResult": {"ConnectionGet": "the connection results refresh through, internal"},
    "GroupSchedulableObject": {"GroupMemberKindGet": "how a schedule group tells its members apart, internal"},
    "SchedulableObject": {"createSchedule": "a step of making a schedule, internal",
                          "addSchedule": "a step of making a schedule, internal"},
    "BurstmillServer": {
        "getClient": "the connection's RPC client, internal",
        "HandleError": "turns server errors into the module's exceptions, internal",
        "HostGet": "scripts read the host through ServiceInfoGet().ConnectionHostGet()",
        "SchedulesStart": "scripts start schedules in bulk through the root, which groups them by server",
        "SchedulesStop": "scripts stop schedules in bulk through the root, which groups them by server",
    },
    "BurstmillServerServiceInfo": {"getClient": "the connection's RPC client, internal"},
    "BurstmillPort": {method: "RTP and RTCP are reached through the C++ API only" for method in [
        "ProtocolRtpAdd", "ProtocolRtpGet", "ProtocolRtpRemove", "ProtocolRtcpAdd", "ProtocolRtcpGet",
        "ProtocolRtcpRemove"]},
    "Hubstead": {
        "getClient": "the connection's RPC client, internal",
        "HostGet": "scripts read the host through ServiceInfoGet().ConnectionHostGet()",
    },
    "Roamling": {"TrafficObjectsGet": "the lists behind the Roamling's traffic-object operations, internal"},
    "NetworkInterface": {"Update": "its owner fills it from what the device reports, internal"},
    "NetworkInfoMonitorResultData": {"update": "its history fills it, internal"},
    "PPPoEClient": {"createSchedule": "a PPPoE client cannot be scheduled"},
    "IGMPProtocol": {"SessionGet": "lists the sessions by their base class; scripts keep the sessions they add"},
    "IGMPMemberSession": {"GetIGMPProtocol": "the owner's back reference, internal"},
    "IGMPMemberSessionInfo": {"GetIGMPMemberSession": "the owner's back reference, internal"},
    "IGMPProtocolInfo": {"GetIGMPProtocol": "the owner's back reference, internal"},
    "MLDProtocol": {"SessionGet": "lists the sessions by their base class; scripts keep the sessions they add"},
    "MLDMulticastListenerSession": {"GetMLDProtocol": "the owner's back reference, internal"},
    "MLDMulticastListenerSessionInfo": {"GetMLDMulticastListenerSession": "the owner's back reference, internal"},
    "MLDProtocolInfo": {"GetMLDProtocol": "the owner's back reference, internal"},
    "MulticastSchedule": {method: MLD_SCRIPT_SCHEDULE for method in [
        "Prepare", "Start", "Stop", "InitialTimeToWaitSet", "GetSchedulableObject"]},
    "PhysicalInterface": {"updateDescriptor": "BurstmillServer.Update refreshes the interfaces"},
    "IPv6Configuration": {"GetIPv6AddressWithoutNetmask": "splits an address text for the setters, internal"},
    "PacketDump": {"GetBurstmillInterface": NOT_YET_PUBLISHED},
    "TriggerSizeDistribution": {"ResultHistoryGet": "keeps no history: the analyser core's method is constrained away"},
    "SizeModifier": {"checkSize": "the setters' range check, internal"},
    "FrameSizeModifier": {"checkSize": "the setters' range check, internal"},
    "FrameTag": {"GetFormat": WIRE_FORM, "GetMetrics": WIRE_FORM},
    "FrameTagFormat": {"GetPacketTagFormat": WIRE_FORM},
    "FrameTagMetrics": {"GetPacketTagMetrics": WIRE_FORM},
    "FrameTagRx": {"SetFormat": WIRE_FORM, "GetFormatFromString": WIRE_FORM},
    "TaggedRx": {method: TAG_SETTINGS for method in [
        "SetTagFormat", "SetTagMetrics", "SetTagPosition", "SetDefaultTagFormat", "SetDefaultTagMetrics",
        "SetDefaultTagPosition", "GetTagFormat", "GetTagMetrics", "GetTagPosition", "TagTypeGet"]},
    "CounterResultData": {"update": "its history fills it, internal", "Counters": "the getters read it, internal"},
    "SampleListHistory": {"SamplingIntervalDurationKnown": "what a cleared snapshot keeps of the interval, internal"},
    "BurstmillPortResultData": {"UpdateCounters": "its history fills it, internal", "TypeGet": NOT_YET_PUBLISHED},
    "BurstmillPortResultRxData": {"SetResults": "its snapshot fills it, internal", "CounterTypeGet": NOT_YET_PUBLISHED},
    "StreamResultData": {"TypeGet": NOT_YET_PUBLISHED},
    "FrameResultData": {"TypeGet": NOT_YET_PUBLISHED},
    "OutOfSequenceResultData": {"TypeGet": NOT_YET_PUBLISHED},
    "LatencyBasicResultData": {"TypeGet": "the list a sample is read from tells cumulative from interval"},
    "LatencyDistributionResultData": {"TypeGet": "the list a sample is read from tells cumulative from interval"},
    "TriggerBasicResultSnapshot": {"Clear": RX_SNAPSHOT_CLEAR},
    "TriggerSizeDistributionResultSnapshot": {
        "Clear": RX_SNAPSHOT_CLEAR, "IntervalDurationGet": "a size distribution counts no interval duration"},
    "OutOfSequenceResultSnapshot": {"Clear": RX_SNAPSHOT_CLEAR},
    "LatencyBasicResultSnapshot": {"Clear": RX_SNAPSHOT_CLEAR},
    "LatencyDistributionResultSnapshot": {"Clear": RX_SNAPSHOT_CLEAR, "IntervalDurationGet": NOT_YET_PUBLISHED},
    "LatencyDistributionResultHistory": {"BucketsOf": "splits a record's buckets for its samples, internal"},
    "TCPCountersFromMap": {
        "TimeFirstSnapshotCreated": "the reference of the description's relative times, internal",
        "TimeSnapshotRequested": "when the server was asked, internal"},
    "TCPResultData": {"TypeGet": "the list a sample is read from tells cumulative from interval"},
    "HTTPCountersFromMap": {
        "TimeFirstSnapshotCreated": "the reference of the description's relative times, internal"},
    "HTTPResultData": {"TypeGet": "the list a sample is read from tells cumulative from interval",
                       "TimeSnapshotRequested": "when the server was asked, internal"},
    "HTTPResultSnapshot": {"update": "counters handed to the snapshot in C++ only",
                           "TimeSnapshotRequested": "the record's own time, C++ only"},
    "TCPResultSnapshot": {"update": "counters handed to the snapshot in C++ only"},
    "HTTPMultiResultData": {"TypeGet": "the list a sample is read from tells cumulative from interval"},
    "HTTPMultiResultSnapshot": {
        "Create": "the owner's ResultGet makes it", "StampTaken": "a step of taking a record, internal",
        "RefreshImpl": "results refresh through Refresh"},
    "HTTPMultiResultHistory": {
        "Create": "the owner's ResultHistoryGet makes it", "RefreshImpl": "results refresh through Refresh"},
    "HTTPResultHistory": {
        "ReceivedTimestamp": "a step of the history's merge, internal",
        "HeldTimestamp": "a step of the history's merge, internal",
        "GetHTTPSessionInfo": "scripts hold the session information they asked the history of"},
    "TCPResultHistory": {
        "ReceivedTimestamp": "a step of the history's merge, internal",
        "HeldTimestamp": "a step of the history's merge, internal",
        "RecordProblem": "a step of the history's merge, internal",
        "GetTCPSessionInfo": "scripts hold the session information they asked the history of"},
}

# Class -> {base the headers declare: why it is not the class's Python base}.
KEPT_OUT_BASES = {}

# Classes the module relates to no base at all (none of their headers' bases
# nor those bases' own), and why.
UNRELATED_CLASSES = {
    "MLDv1StartListening": MLD_SCRIPT_SCHEDULE,
    "MLDv1StopListening": MLD_SCRIPT_SCHEDULE,
    "MLDv2IPMulticastListen": MLD_SCRIPT_SCHEDULE,
}

# Enumerations of namespace API (Class::Name for a class's own) whose constants
# the module keeps to itself, and why.
KEPT_OUT_ENUMERATIONS = {
    "GroupMemberKind": "how a schedule group tells its members apart, internal",
    "ClearOrder": "the order in which an analyser family clears its results, internal",
}

# Method -> the classes that publish it although a base keeps it out.
ALSO_PUBLISHED = {
    "RefreshImpl": ["BurstmillPortResultSnapshot", "StreamResultSnapshot", "FrameResultSnapshot",
                    "FrameSizeModifierResultSnapshot"],
}


_VECTOR_OF_POINTERS = re.compile(r"\bstd::vector<\s*(\w+)\s*\*\s*>")


def _passed_in_vectors(declared, methods):
    """(method, class) for each `std::vector<Class*>` the public `methods` of
    `declared` return or take, in declaration order."""
    return [(method, element) for method in dict.fromkeys(declared.public_methods()) if method in methods
            for signature in declared.signatures[method]
            for text in [signature.result] + [parameter.type for parameter in signature.parameters]
            for element in _VECTOR_OF_POINTERS.findall(text)]


def _read_surface(header_paths, interface_paths):
    classes, functions, enums = read_declarations(header_paths)
    index = ClassIndex(classes)
    outer = [one for one in classes if not one.nested and one.specialisation is None]
    declared = {one.name: one for one in outer if one.namespace == "API"}
    published = {name: one for name, one in declared.items() if one.kind == "class" and not one.is_template
                 and name not in KEPT_OUT_CLASSES and name not in MERGED_CLASSES}

    def is_published(one):
        return one.name in published

    def stops_methods(one):
        return one.name in published or one.name in KEPT_OUT_CLASSES

    offered = {name: index.methods(one, stops_methods) for name, one in declared.items()}
    methods, kept_out, bases, listed = {}, {}, {}, {}
    for name, one in published.items():
        lineage = [one] + list(index.walk(one, lambda _: False))
        hidden = KEPT_OUT_METHODS | {method for member in lineage for method in KEPT_OUT.get(member.name, ())}
        hidden -= {method for method, owners in ALSO_PUBLISHED.items() if name in owners}
        methods[name] = [method for method in dict.fromkeys(offered[name]) if method not in hidden]
        kept_out[name] = sorted(hidden)
        bases[name] = [base.name for base in index.nearest(one, is_published)]
        # The classes the published methods hand out or take in vectors: each
        # travels in Python as its named list.
        for member in [one] + [base for base in index.walk(one, stops_methods) if not stops_methods(base)]:
            for method, element in _passed_in_vectors(member, methods[name]):
                if element in published:
                    listed.setdefault(element, f"{name}.{method}")
    # What the headers declare and the module leaves out: classes (namespace
    # Detail included), free functions, and member function templates.
    unpublished = {one.name for one in outer if one.namespace.startswith("API")} - set(published)
    unpublished |= set(functions.get("API", ()))
    unpublished |= {f"{name}_{method}" for name, one in published.items()
                    for _, method in one.member_templates if method not in methods[name]}
    # An enumeration of namespace API, or in the public part of a published
    # class, reaches scripts as one constant per enumerator, named as SWIG names
    # it (TimeUnit_Seconds, HTTPClient_RequestStartType_Direct), with the header's value.
    constants, hidden_constants = {}, {}
    for one in enums:
        if one.namespace != "API" or (one.owner and (one.owner not in published or one.access != "public")):
            continue
        stem = "_".join(part for part in (one.owner, one.name if one.scoped else "") if part)
        made = {f"{stem}_{name}" if stem else name: value for name, value in one.enumerators}
        kept = "::".join(part for part in (one.owner, one.name) if part) in KEPT_OUT_ENUMERATIONS
        (hidden_constants if kept else constants).update(made)
    return SimpleNamespace(
        methods=methods, kept_out=kept_out, bases=bases, offered=offered, unpublished=sorted(unpublished),
        constants=constants, hidden_constants=hidden_constants, listed=listed,
        object_lists=read_object_lists(interface_paths), enumerations=[one for one in enums if one.namespace == "API"])


_SURFACE = _read_surface(sorted((SOURCE / "api").rglob("*.h")) + [SOURCE / path for path in VALUE_HEADERS],
                         sorted((SOURCE / "python").rglob("*.i")))

# Published class -> its methods, the methods it keeps out, its published bases;
# every class of namespace API -> the methods its headers give it; the names the
# headers declare that the module does not publish.
CLASSES, CLASS_KEPT_OUT, BASES, OFFERED = _SURFACE.methods, _SURFACE.kept_out, _SURFACE.bases, _SURFACE.offered
UNPUBLISHED = _SURFACE.unpublished

# Classes a script may construct; every other published class comes from the API.
CONSTRUCTIBLE = {"DataSize", "Duration", "DataRate", "MLDv1StartListening", "MLDv1StopListening",
                 "MLDv2IPMulticastListen", "CapturedFrame"}

# The named lists of API objects (`%object_list` in the interface files), by element class.
OBJECT_LISTS = _SURFACE.object_lists

# Lists of plain values: an element each accepts, and one it refuses.
VALUE_LISTS = [
    ("StringList", "text", 1),
    ("IntegerList", -2147483648, 2147483648),
    ("UnsignedIntegerList", 4294967295, -1),
    ("Int64List", -9223372036854775808, 9223372036854775808),
    ("Buffer", 255, 256),
]
MAPS = ["Stats", "StatsByTime", "Int64StringMap"]
OTHER_CONTAINERS = ["BufferList", "StatsList", "Int64Pair", "SwigPyIterator"]

# Every enumeration constant, from the headers; then the constants that stand
# in no enumeration.
CONSTANTS = {
    **_SURFACE.constants,
    "Burstmill_DefaultTimeout": 10000000000, "FrameSizeModifier_DEFAULT_MIN_SIZE": 60,
    "FrameSizeModifier_DEFAULT_MAX_SIZE": 1514, "FrameSizeModifierGrowing_DEFAULT_ITERATION": 1,
    "FrameSizeModifierGrowing_DEFAULT_STEP_SIZE": 1,
}

CVAR = {
    "MAX_INT16": 65535,
    "MAX_U_INT16": 65535,
    "MAX_INT32": 2147483647,
    "MAX_U_INT32": 4294967295,
    "MAX_INT64": 9223372036854775807,
    "MAX_U_INT64": 18446744073709551615,
}

MODULE_FUNCTIONS = [
    "BM", "Demangle", "ToNanoseconds", "ConvertTimeUnitToString", "ParseTimeUnitFromString",
    "ConvertLinkStatusToString", "ParseLinkStatus", "ConvertLinkTypeToString", "ParseLinkType",
    "ConvertPhysicalInterfaceTypeToString", "ParsePhysicalInterfaceType", "ConvertScheduleGroupStatusToString",
    "ConvertEthernetEncodingToString", "ParseEthernetEncoding", "ConvertRuntimeTransmitStatus",
    "ConvertRuntimeTransmitErrorStatus", "ConvertRuntimeTransmitErrorSource", "ConvertCounterType",
    "ConvertRetransmissionPolicyToString", "ConvertRetransmissionPolicyFromString", "ConvertPPPoEStatusToString",
    "ConvertHTTPRequestMethodToString", "ParseHTTPRequestMethodFromString", "ConvertHTTPRequestStatusToString",
    "ParseHTTPRequestStatusFromString", "ConvertHTTPRequestTypeToString", "ParseHTTPRequestTypeFromString",
    "ConvertRequestStartTypeToString", "ParseRequestStartType", "ConvertTCPCongestionAvoidanceAlgorithmToString",
    "ParseTCPCongestionAvoidanceAlgorithmFromString", "ConvertHTTPMultiClientStatusToString",
    "ConvertToString", "ConvertLogLevelFromString", "NetworkInterfaceTypeToString",
    "IGMPVersionToString", "ParseIGMPVersion", "MulticastFilterToString", "ParseMulticastFilter",
    "MLDVersionToString", "ParseMLDVersion",
    "ConvertTCPConnectionStateToString", "ParseTCPConnectionStateFromString", "ConvertRoleToString",
]

# Internal names the headers' classes and free functions of namespace API do not
# cover (helpers of other namespaces, enumerations, constants): they stay out too.
INTERNAL_NAMES = [
    "GroupMemberKind", "NextEchoIdentifier", "FetchEchoSnapshot", "CombinePortCounters",
    "RetransmissionPolicyToWire", "RetransmissionPolicyFromWire", "MaskedCredential", "kMaskedCredential",
]


@pytest.fixture(scope="session")
def ext(bm):
    import _burstmill

    return _burstmill


def _wrapped(bm, ext, name, method):
    """Whether `_burstmill` wraps `method` for the class or one of its published bases."""
    return any(callable(getattr(ext, f"{owner.__name__}_{method}", None)) for owner in getattr(bm, name).__mro__)


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_class_and_its_methods_are_published(bm, ext, name):
    assert isinstance(getattr(bm, name, None), type), f"{name} is declared in its header but not published"
    python_class = getattr(bm, name)
    missing = [f"{name}.{method}" for method in CLASSES[name]
               if not callable(getattr(python_class, method, None)) or not _wrapped(bm, ext, name, method)]
    assert missing == [], "declared in the headers, missing from the module"


def _python_bases(name):
    """The published bases `name` must have in Python: a base kept out stands for its own."""
    if name in UNRELATED_CLASSES:
        return []
    kept_out = KEPT_OUT_BASES.get(name, {})
    return [more for base in BASES[name]
            for more in ([base] if base not in kept_out else _python_bases(base))]


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_class_tree(bm, name):
    python_class = getattr(bm, name)
    assert [base for base in _python_bases(name) if not issubclass(python_class, getattr(bm, base))] == []
    assert [base for base in KEPT_OUT_BASES.get(name, ()) if issubclass(python_class, getattr(bm, base))] == []
    if name in UNRELATED_CLASSES:
        assert [base for base in BASES[name] if issubclass(python_class, getattr(bm, base))] == []


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_kept_out_methods_stay_out(bm, ext, name):
    reachable = [f"{name}.{method}" for method in CLASS_KEPT_OUT[name]
                 if hasattr(getattr(bm, name), method) or hasattr(ext, f"{name}_{method}")]
    assert reachable == []


def test_kept_out_lists_name_what_the_headers_declare():
    # A stale entry would hide nothing and mislead the next reader.
    assert sorted(set(KEPT_OUT_CLASSES) - set(OFFERED)) == []
    assert sorted(set(MERGED_CLASSES) - set(OFFERED)) == []
    assert sorted(f"{name}.{method}" for name, methods in KEPT_OUT.items() for method in methods
                  if method not in OFFERED.get(name, ())) == []
    assert sorted(f"{name}({base})" for name, bases in KEPT_OUT_BASES.items() for base in bases
                  if base not in BASES.get(name, ())) == []
    assert sorted(f"{name}.{method}" for method, names in ALSO_PUBLISHED.items() for name in names
                  if method not in CLASSES.get(name, ())) == []
    declared_enumerations = {"::".join(part for part in (one.owner, one.name) if part) for one in _SURFACE.enumerations}
    assert sorted(set(KEPT_OUT_ENUMERATIONS) - declared_enumerations) == []


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_only_values_can_be_constructed(bm, ext, name):
    assert hasattr(ext, f"new_{name}") == (name in CONSTRUCTIBLE)
    if name not in CONSTRUCTIBLE:
        with pytest.raises(AttributeError, match="No constructor defined"):
            getattr(bm, name)()


def _constant_problems(constants, ext):
    """What `ext` gets wrong of `constants` (name -> value): each name it lacks or
    holds another value for."""
    return [f"{name}: not published" if not hasattr(ext, name) else f"{name}: {getattr(ext, name)!r}, not {value!r}"
            for name, value in sorted(constants.items()) if not hasattr(ext, name) or getattr(ext, name) != value]


def _list_problems(object_lists, module):
    """What `module` gets wrong of `object_lists` (name -> element class): a list
    it lacks or does not give its element class (the API's vectors of that
    class come back as the class's list)."""
    return [f"{name}: not the list of {element}" for name, element in sorted(object_lists.items())
            if getattr(getattr(module, element, None), "_object_list", None) is not getattr(module, name, object())]


def _classes_without_list(listed, object_lists):
    """The classes of `listed` (class -> a method passing it in vectors) that no
    list of `object_lists` holds."""
    made = set(object_lists.values())
    return [f"{element} travels in lists ({where}) but no interface file makes its list"
            for element, where in sorted(listed.items()) if element not in made]


@pytest.mark.parametrize("name", sorted(CONSTANTS))
def test_constant_value(bm, ext, name):
    assert _constant_problems({name: CONSTANTS[name]}, ext) == []


def test_nested_and_top_level_constants_reach_scripts(bm):
    assert bm.ScheduleGroupStatus_Started == 2
    assert bm.CapabilityValue.Type_STRING == 2


@pytest.mark.parametrize("name", sorted(CVAR))
def test_cvar_is_read_only(bm, name):
    assert getattr(bm.cvar, name) == CVAR[name]
    with pytest.raises(AttributeError, match=f"^Variable {name} is read-only.$"):
        setattr(bm.cvar, name, 1)
    assert getattr(bm.cvar, name) == CVAR[name]


def test_cvar_unknown_name(bm):
    with pytest.raises(AttributeError, match="^Unknown C global variable 'MAX_INT8'$"):
        bm.cvar.MAX_INT8


@pytest.mark.parametrize("name", MODULE_FUNCTIONS)
def test_module_function(bm, ext, name):
    assert callable(getattr(ext, name)) and callable(getattr(bm, name))


# Each published enumeration's conversion to text under its one name
# (core/test_module_enumerations.py checks them), where the headers declare it
# without the module publishing it otherwise.
ENUMERATION_CONVERSIONS = {f"Convert{name}ToString" for name in burstmill._enumerations}

# UserList is a class of the headers and the module's list of users alike.
NOT_PUBLISHED = (sorted(set(UNPUBLISHED) - set(OBJECT_LISTS) - set(MODULE_FUNCTIONS) - ENUMERATION_CONVERSIONS)
                 + INTERNAL_NAMES
                 + sorted(_SURFACE.hidden_constants))


@pytest.mark.parametrize("name", NOT_PUBLISHED)
def test_not_published(bm, ext, name):
    assert not hasattr(ext, name) and not hasattr(bm, name)


@pytest.mark.parametrize("name", sorted(OBJECT_LISTS) + [row[0] for row in VALUE_LISTS] + MAPS + OTHER_CONTAINERS)
def test_container_type_is_published(bm, name):
    assert isinstance(getattr(bm, name), type)


@pytest.mark.parametrize("name", sorted(OBJECT_LISTS))
def test_object_list_is_the_list_of_its_element_class(bm, name):
    assert _list_problems({name: OBJECT_LISTS[name]}, bm) == []


def test_every_class_the_api_passes_in_vectors_has_a_named_list():
    assert _classes_without_list(_SURFACE.listed, OBJECT_LISTS) == []


# A family's header and interface file in miniature, for what the checks above
# make of them.
FAMILY_HEADER = """
namespace API {
enum class Colour : int { Red, Green = 5, Blue };

class Widget : public AbstractObject {
public:
    enum class Shape { Round = -1, Square };
    std::vector<Widget*> ChildrenGet();
    void Adopt(const std::vector<Gadget*>& gadgets);

private:
    enum class Secret { Hidden };
};

class Gadget : public AbstractObject {
public:
    void Spin();
};

namespace Detail {
enum class Step { First };
}
}
"""
FAMILY_INTERFACE = """
%object_list(WidgetList, Widget)
// %object_list(CommentedList, Widget)
%object_list(GadgetList, Gadget)
"""


def _family_surface(folder, header, interface):
    (folder / "Widget.h").write_text(header)
    (folder / "widget.i").write_text(interface)
    return _read_surface([folder / "Widget.h"], [folder / "widget.i"])


def test_a_family_s_enumerations_and_lists_come_from_its_header_and_interface_file(tmp_path):
    surface = _family_surface(tmp_path, FAMILY_HEADER, FAMILY_INTERFACE)
    # Not the private enumeration, nor the one of namespace Detail.
    assert surface.constants == {"Colour_Red": 0, "Colour_Green": 5, "Colour_Blue": 6, "Widget_Shape_Round": -1,
                                 "Widget_Shape_Square": 0}
    assert surface.object_lists == {"WidgetList": "Widget", "GadgetList": "Gadget"}
    assert surface.listed == {"Widget": "Widget.ChildrenGet", "Gadget": "Widget.Adopt"}


def _drop(name):
    return lambda module: delattr(module, name)


@pytest.mark.parametrize("header, interface, change, problems", [
    (FAMILY_HEADER.replace("Blue", "Blue, Violet"), FAMILY_INTERFACE, None, ["Colour_Violet: not published"]),
    (FAMILY_HEADER, FAMILY_INTERFACE, _drop("Widget_Shape_Square"), ["Widget_Shape_Square: not published"]),
    (FAMILY_HEADER, FAMILY_INTERFACE, lambda module: setattr(module, "Colour_Green", 4), ["Colour_Green: 4, not 5"]),
    (FAMILY_HEADER, FAMILY_INTERFACE, _drop("GadgetList"), ["GadgetList: not the list of Gadget"]),
    (FAMILY_HEADER, FAMILY_INTERFACE.replace("%object_list(GadgetList, Gadget)", ""), None,
     ["Gadget travels in lists (Widget.Adopt) but no interface file makes its list"]),
], ids=["enumerator added to the header", "constant gone from the module", "value restated wrongly",
        "list gone from the module", "no list for a class passed in vectors"])
def test_what_the_module_misses_of_a_family_is_named(tmp_path, header, interface, change, problems):
    # The module as it publishes the family before the change.
    published = _family_surface(tmp_path, FAMILY_HEADER, FAMILY_INTERFACE)
    module = SimpleNamespace(**published.constants)
    for name, element in published.object_lists.items():
        setattr(module, name, type(name, (list,), {}))
        setattr(module, element, type(element, (), {"_object_list": getattr(module, name)}))
    if change:
        change(module)
    surface = _family_surface(tmp_path, header, interface)
    assert (_constant_problems(surface.constants, module) + _list_problems(surface.object_lists, module)
            + _classes_without_list(surface.listed, surface.object_lists)) == problems


@pytest.mark.parametrize("name", sorted(OBJECT_LISTS))
def test_object_list_refuses_what_is_not_its_element(bm, name):
    items = getattr(bm, name)()
    for wrong in [1, "text", bm.DataSize(1)]:
        with pytest.raises(TypeError):
            items.append(wrong)
    assert len(items) == 0


@pytest.mark.parametrize("name, good, bad", VALUE_LISTS, ids=[row[0] for row in VALUE_LISTS])
def test_value_list_checks_its_elements(bm, name, good, bad):
    items = getattr(bm, name)([good, good])
    items.append(good)
    assert list(items) == [good] * 3 and items.size() == 3
    with pytest.raises((TypeError, OverflowError)):
        items.append(bad)
    assert items.pop() == good and len(items) == 2


def test_maps_and_pair_behave_like_their_python_forms(bm):
    stats = bm.Stats()
    stats["TxBytes"] = 2**40
    assert stats.asdict() == {"TxBytes": 2**40} and "TxBytes" in stats and stats.has_key("TxBytes")
    by_time = bm.StatsByTime()
    by_time[-1] = stats
    assert dict(by_time[-1]) == {"TxBytes": 2**40}
    names = bm.Int64StringMap({7: "seven"})
    assert list(names.items()) == [(7, "seven")]
    pair = bm.Int64Pair(-(2**63), 2**63 - 1)
    assert (pair.first, pair.second) == (-(2**63), 2**63 - 1)


@pytest.mark.parametrize(
    "function, signatures",
    [
        ("BurstmillServer.PortCreate", [
            "PortCreate(self, interface: BurstmillInterface) -> BurstmillPort",
            "PortCreate(self, interfaceName: str) -> BurstmillPort",
            "PortCreate(self, physicalInterface: PhysicalInterface, index: int) -> BurstmillPort",
        ]),
        ("Burstmill.ServerAdd", [
            "ServerAdd(self, host: str, port: int = 9002, timeout: int = 10000000000) -> BurstmillServer",
        ]),
        ("VLANTag.IDSet", ["IDSet(self, id: int)", "Sets the VLAN ID"]),
    ],
)
def test_help_shows_each_overload_with_argument_names_and_types(bm, function, signatures):
    owner, name = function.split(".")
    text = getattr(getattr(bm, owner), name).__doc__
    assert [line for line in signatures if line not in text] == []


def test_description_format_defaults_to_plain_text(bm):
    root = bm.BM()
    assert root.DescriptionGet() == root.DescriptionGet(bm.DescriptionFormat_PlainText)


def test_server_add_defaults_to_port_9002(bm):
    listener = socket.socket()
    try:
        listener.bind(("127.0.0.1", 9002))
    except OSError:
        listener.close()
        pytest.skip("port 9002 is in use here")
    listener.listen(1)
    accepted = []

    def accept_and_hang_up():
        connection, _ = listener.accept()
        accepted.append(connection)
        connection.close()

    thread = threading.Thread(target=accept_and_hang_up, daemon=True)
    thread.start()
    try:
        with pytest.raises(bm.BurstmillAPIException):
            bm.BM().ServerAdd("127.0.0.1")
    finally:
        listener.close()
        thread.join(5)
    assert len(accepted) == 1


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda bm: bm.BM().ServerAdd(), TypeError),
        (lambda bm: bm.BM().ServerAdd("127.0.0.1", "9002"), TypeError),
        (lambda bm: bm.BM().ServerAdd(None), ValueError),
        (lambda bm: bm.BM().ServerCount(1), TypeError),
        (lambda bm: bm.DataSize("1"), TypeError),
        (lambda bm: bm.TimeConvertor.MillisecondsIntToNanoseconds(2**31), OverflowError),
    ],
    ids=["missing argument", "text for a number", "None for a reference", "extra argument", "text for a count",
         "number beyond int"],
)
def test_arguments_that_do_not_convert(bm, call, error):
    with pytest.raises(error):
        call(bm)
