"""What the module publishes, and what it keeps to itself.

The tables are the published surface; an area that lands adds its rows here.
Flat functions and constants are looked up in the extension `_burstmill`,
classes in the shadow module `burstmill` that scripts import."""

import socket
import threading

import pytest

# Class -> the methods published as `<Class>_<Method>`.
CLASSES = {
    "AbstractObject": ["Refresh", "ParentGet", "DescriptionGet"],
    "ServiceInfo": ["TypeGet", "SeriesGet", "VersionGet", "MachineIDGet", "ServiceIDGet"],
    "Burstmill": [
        "InstanceGet", "DestroyInstance", "APIVersionGet", "ServerAdd", "ServerRemove", "ServerRemoveAll",
        "ServerGet", "ServerCount", "PortsStart", "PortsStop", "PortsStartAll", "PortsStopAll",
        "ScheduleGroupCreate", "ScheduleGroupGet", "SchedulesStart", "SchedulesStop", "ResultsRefresh",
    ],
    "BurstmillServer": [
        "ServiceInfoGet", "TimestampGet", "PortsStart", "PortsStop", "PortsStartAll", "PortsStopAll",
        "PortGet", "ResultsRefreshAll", "Update", "PhysicalInterfacesGet", "PhysicalInterfacesGetByType",
        "InterfaceNamesGet", "InterfaceGetByName", "UsersGet", "PortCreate", "PortDestroy",
    ],
    "BurstmillServerServiceInfo": [
        "ConnectionHostGet", "ConnectionIPAddressGet", "ConnectionPortNumberGet", "ManagementIPAddressGet",
    ],
    "PhysicalInterface": [
        "IdGet", "NameGet", "TypeGet", "LinkStatusGet", "LinkTypeGet", "MacAddressGet", "VendorNameGet",
        "ProductNameGet", "BurstmillInterfaceGet", "BurstmillInterfaceCountGet", "GetBurstmillServer",
    ],
    "BurstmillInterface": [
        "NameGet", "PortIdGet", "PortCountGet", "GetPhysicalInterface", "PortCreate", "PortGet", "PortDestroy",
        "SwitchIdGet", "SpeedGet",
    ],
    "BurstmillPort": [
        "GetBurstmillInterface", "ServerGet", "MDLSet", "MDLGet", "MDLMaximumGet", "Start", "Stop", "ResultClear",
        "InterfaceNameGet", "InterfaceSpeedGet", "InterfaceSwitchIdGet", "Layer2EthIISet", "Layer2EthIIGet",
        "Layer25VlanAdd", "Layer25VlanGet", "Layer25VlanRemove", "Layer3IPv4Set", "Layer3IPv4Get", "Layer3IPv6Set",
        "Layer3IPv6Get", "CapabilityListGet", "CapabilityGetByName", "CapabilityIsSupported",
        "TxStreamAdd", "TxStreamGet", "TxStreamRemove",
    ],
    "Layer2Configuration": ["AddressSet", "AddressGet", "PortGet"],
    "Layer25Configuration": ["PortGet"],
    "Layer3Configuration": ["PortGet", "IsValidLayer3Address"],
    "EthernetConfiguration": ["AddressSet", "AddressGet", "MacSet", "MacGet", "TypeGet", "TypeSet",
                              "IsValidMacAddress"],
    "IPv4Configuration": ["IpSet", "IpGet", "NetmaskSet", "NetmaskGet", "GatewaySet", "GatewayGet", "Resolve",
                          "ResolveAsync", "ProtocolArp", "ProtocolArpAsync", "ProtocolGratuitousArpRequest",
                          "ProtocolGratuitousArpReply", "IsValidLayer3Address", "GetBurstmillPort", "ServerGet"],
    "IPv6Configuration": ["IpManualAdd", "IpManualRemove", "IpManualClear", "IpManualGet", "IpStatelessGet",
                          "IpDhcpGet", "IpLinkLocalGet", "GatewaySet", "GatewayGet", "GatewayAdvertisedGet",
                          "IsValidLayer3Address", "NeighborDiscovery", "Resolve", "SelectSourceAddressFor",
                          "StatelessAutoconfiguration", "StatelessAutoconfigurationAsync"],
    "VLANTag": ["IDGet", "IDSet", "PriorityGet", "PrioritySet", "DropEligibleGet", "DropEligibleSet",
                "ProtocolIDGet", "ProtocolIDSet"],
    "User": ["NameGet", "InterfaceGet"],
    "DataSize": ["BytesGet", "KibiBytesGet", "MebiBytesGet", "GibiBytesGet", "toString"],
    "Duration": ["NanosecondsGet", "MicrosecondsGet", "MillisecondsGet", "SecondsGet", "toString"],
    "DataRate": ["ByteRateGet", "BitRateGet", "KbpsGet", "MbpsGet", "GbpsGet", "bitrate", "byterate", "toString"],
    "TimeConvertor": [
        "GetNanoseconds", "MillisecondsIntToNanoseconds", "MillisecondsLongToNanoseconds", "ToMillisecondsLong",
        "ToMillisecondsInt",
    ],
    "GroupSchedulableObject": ["SetScheduleGroup", "UnsetScheduleGroup"],
    "SchedulableObject": ["ScheduleStart", "ScheduleStop", "ScheduleRemove", "ScheduleRemoveAll", "ScheduleGet",
                          "ServerGet"],
    "Schedule": ["GetSchedulableObject", "ServerGet", "InitialTimeToWaitGet", "InitialTimeToWaitSet", "Prepare",
                 "Start", "Stop"],
    "ScheduleGroup": ["MembersAdd", "MembersRemove", "MembersClear", "MembersGet", "MembersLengthGet", "StatusGet",
                      "Prepare", "Start", "Stop"],
    "CapabilityValue": ["TypeGet", "BooleanGet", "IntegerGet", "StringGet"],
    "Capability": ["NameGet", "CapabilityDescriptionGet", "VersionAddedGet", "ValueGet"],
    "AbstractRefreshableResult": [],
    "Stream": [
        "NumberOfFramesGet", "NumberOfFramesSet", "InterFrameGapGet", "InterFrameGapSet", "InitialTimeToWaitGet",
        "InitialTimeToWaitSet", "Start", "Stop", "ResultClear", "FrameAdd", "FrameGet", "FrameDestroy", "PortGet",
        "StatusGet", "MultipleBurstModifierAdd", "NormalDistributionTimingModifierAdd", "ModifierTimingGet",
        "ModifierTimingDestroy", "GrowingSizeModifierAdd", "RandomSizeModifierAdd", "ModifierFrameGet",
        "ModifierFrameDestroy",
    ],
    "StreamRuntimeStatus": ["StatusGet", "ErrorStatusGet", "ErrorSourceGet", "RefreshTimestampGet"],
    "AbstractModifier": ["GetBurstmillStream", "GetModifierType"],
    "MultipleBurstModifier": ["InterBurstGapSet", "InterBurstGapGet", "BurstSizeSet", "BurstSizeGet"],
    "NormalDistributionTimingModifier": ["VarianceSet", "VarianceGet"],
    "StreamGrowingSizeModifier": ["MinimumSet", "MaximumSet", "StepSet", "IterationSet", "MinimumGet", "MaximumGet",
                                  "StepGet", "IterationGet", "ReCommitValues"],
    "StreamRandomSizeModifier": ["MinimumSet", "MaximumSet", "MinimumGet", "MaximumGet", "ReCommitValues"],
}

CLASSES.update({
    "Frame": [
        "StreamGet", "BytesSet", "BytesGet", "SetL3AutoChecksum", "L3AutoChecksumEnable", "IsL3AutoChecksumEnabled",
        "L3AutoChecksumGet", "SetL3AutoLength", "L3AutoLengthEnable", "IsL3AutoLengthEnabled", "L3AutoLengthGet",
        "SetL4AutoChecksum", "L4AutoChecksumEnable", "IsL4AutoChecksumEnabled", "L4AutoChecksumGet",
        "SetL4AutoLength", "L4AutoLengthEnable", "IsL4AutoLengthEnabled", "L4AutoLengthGet", "FrameTagTimeGet",
        "FrameTagSequenceGet", "ResultClear", "ModifierFieldIncrementalAdd", "ModifierFieldRandomAdd",
        "ModifierFieldIncrementalGet", "ModifierFieldRandomGet", "ModifierFieldIncrementalDestroy",
        "ModifierFieldRandomDestroy", "ModifierSizeGrowingSet", "ModifierSizeRandomSet", "ModifierSizeGet",
        "ModifierSizeGrowingGet", "ModifierSizeRandomGet", "ModifierSizeGrowingDestroy", "ModifierSizeRandomDestroy",
    ],
    "FrameTag": ["TypeGet", "FormatGet", "FormatStringGet", "MetricsGet", "FormatDestroy", "MetricsDestroy",
                 "PositionGet", "PositionSet"],
    "FrameTagTx": ["IsEnabled", "Enable", "PositionAutomaticSet"],
    "FrameTagRx": ["PositionDefaultSet", "FormatDefaultSet", "FormatSet", "FormatSetFromString", "MetricsSet",
                   "MetricsDefaultSet"],
    "FrameTagFormat": ["TypeGet", "TimeStampFormatGet", "SequenceNumberFormatGet", "FormatStringGet"],
    "FrameTagMetrics": ["LengthGet", "AlignmentGet", "FrameTagGet"],
    "FrameFieldModifier": ["FrameGet", "OffsetGet", "OffsetSet", "LengthGet", "LengthSet"],
    "FrameFieldModifierIncremental": ["InitialValueGet", "InitialValueSet", "MinimumGet", "MinimumSet",
                                      "MaximumGet", "MaximumSet", "StepGet", "StepSet"],
    "FrameFieldModifierRandom": ["MinimumGet", "MinimumSet", "MaximumGet", "MaximumSet"],
    "FrameSizeModifier": ["FrameGet"],
    "FrameSizeModifierGrowing": ["MinimumGet", "MinimumSet", "MaximumGet", "MaximumSet", "StepGet", "StepSet",
                                 "IterationGet", "IterationSet"],
    "FrameSizeModifierRandom": ["MinimumGet", "MinimumSet", "MaximumGet", "MaximumSet", "StreamGet"],
})

# Published base -> derived classes, as isinstance sees them.
BASES = {
    "AbstractObject": ["ServiceInfo", "Burstmill", "BurstmillServer", "PhysicalInterface", "BurstmillInterface",
                       "BurstmillPort", "User", "SchedulableObject", "Schedule", "ScheduleGroup", "Capability",
                       "Layer2Configuration", "Layer25Configuration", "Layer3Configuration",
                       "CapabilityValue", "AbstractRefreshableResult", "Stream", "AbstractModifier"],
    "ServiceInfo": ["BurstmillServerServiceInfo"],
    "Layer25Configuration": ["VLANTag"],
    "Layer2Configuration": ["EthernetConfiguration"],
    "Layer3Configuration": ["IPv4Configuration", "IPv6Configuration"],
    "GroupSchedulableObject": ["Schedule", "Stream"],
    "AbstractRefreshableResult": ["StreamRuntimeStatus"],
    "AbstractModifier": ["MultipleBurstModifier", "NormalDistributionTimingModifier", "StreamGrowingSizeModifier",
                         "StreamRandomSizeModifier"],
}

BASES["AbstractObject"] += ["Frame", "FrameTag", "FrameTagFormat", "FrameTagMetrics", "FrameFieldModifier",
                            "FrameSizeModifier"]
BASES.update({
    "FrameTag": ["FrameTagTx", "FrameTagRx"],
    "FrameFieldModifier": ["FrameFieldModifierIncremental", "FrameFieldModifierRandom"],
    "FrameSizeModifier": ["FrameSizeModifierGrowing", "FrameSizeModifierRandom"],
})

# Classes a script may construct; every other published class comes from the API.
CONSTRUCTIBLE = {"DataSize", "Duration", "DataRate"}

# Lists of API objects, by element class.
OBJECT_LISTS = {
    "AbstractObjectList": "AbstractObject",
    "AbstractRefreshableResultList": "AbstractRefreshableResult",
    "BurstmillInterfaceList": "BurstmillInterface",
    "BurstmillPortList": "BurstmillPort",
    "BurstmillServerList": "BurstmillServer",
    "CapabilityList": "Capability",
    "Layer25VlanList": "VLANTag",
    "PhysicalInterfaceList": "PhysicalInterface",
    "ScheduleGroupList": "ScheduleGroup",
    "ScheduleList": "Schedule",
    "StreamList": "Stream",
    "UserList": "User",
}

OBJECT_LISTS.update({
    "FrameList": "Frame",
    "FrameModifierFieldIncrementalList": "FrameFieldModifierIncremental",
    "FrameModifierFieldRandomList": "FrameFieldModifierRandom",
})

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

CONSTANTS = {
    "ResultDataType_Cumulative": 0, "ResultDataType_Interval": 1,
    "LinkStatus_Offline": 0, "LinkStatus_Online": 1, "LinkStatus_Unplugged": 2, "LinkStatus_Unknown": 3,
    "LinkType_Ethernet": 0, "LinkType_USB": 1,
    "PhysicalInterfaceType_Trunk": 0, "PhysicalInterfaceType_NonTrunk": 1, "PhysicalInterfaceType_NonTrunkUSB": 2,
    "TimeUnit_Seconds": 0, "TimeUnit_Milliseconds": 1, "TimeUnit_Microseconds": 2, "TimeUnit_Nanoseconds": 3,
    "DescriptionFormat_PlainText": 0,
    "Burstmill_DefaultTimeout": 10000000000,
    "ScheduleGroupStatus_Configuration": 0, "ScheduleGroupStatus_Prepared": 1, "ScheduleGroupStatus_Started": 2,
    "ScheduleGroupStatus_Stopped": 3, "ScheduleGroupStatus_Error": 4,
    "EthernetEncoding_SNAP": 0, "EthernetEncoding_DIX": 1,
    "CapabilityValue_Type_BOOLEAN": 0, "CapabilityValue_Type_INTEGER": 1, "CapabilityValue_Type_STRING": 2,
    "ModifierType_GrowingSize": 0, "ModifierType_RandomSize": 1, "ModifierType_MultiBurst": 2,
    "ModifierType_NormalDistributionTiming": 3,
    "StreamRuntimeStatus_transmit_status_UNKNOWN": -1, "StreamRuntimeStatus_transmit_status_INACTIVE": 0,
    "StreamRuntimeStatus_transmit_status_ACTIVE": 1,
    "StreamRuntimeStatus_transmit_error_status_UNKNOWN": -1, "StreamRuntimeStatus_transmit_error_status_NONE": 0,
    "StreamRuntimeStatus_transmit_error_status_OUT_OF_RESOURCES": 1,
    "StreamRuntimeStatus_transmit_error_source_UNKNOWN": -1, "StreamRuntimeStatus_transmit_error_source_NONE": 0,
    "StreamRuntimeStatus_transmit_error_source_INTERFACE_HARDWARE": 1,
    "StreamRuntimeStatus_transmit_error_source_SCHEDULING_CONFLICT": 2,
    "StreamRuntimeStatus_transmit_error_source_TXUSER": 3,
}

CONSTANTS.update({
    "FrameTagType_TimeStamp": 0, "FrameTagType_SequenceNumber": 1,
    "TimeStampFormat_Microseconds": 0, "TimeStampFormat_Microseconds_CRC": 1, "TimeStampFormat_TenNanoseconds": 2,
    "SequenceNumberFormat_SequenceNumber_0": 0, "SequenceNumberFormat_SequenceNumber_0_CRC": 1,
    "FrameSizeModifier_DEFAULT_MIN_SIZE": 60, "FrameSizeModifier_DEFAULT_MAX_SIZE": 1514,
    "FrameSizeModifierGrowing_DEFAULT_ITERATION": 1, "FrameSizeModifierGrowing_DEFAULT_STEP_SIZE": 1,
})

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
    "ConvertEthernetEncodingToString", "ParseEthernetEncoding",
    "ConvertRuntimeTransmitStatus", "ConvertRuntimeTransmitErrorStatus", "ConvertRuntimeTransmitErrorSource",
]

# Internal bases, object life-cycle steps and library-only helpers.
NOT_PUBLISHED = [
    "AbstractAsyncResult", "AbstractMetaDataPrinter", "CountedInstance", "MetaData", "MetaDataPlainTextPrinter",
    "WithBackReference", "AbstractBurstmillServer", "GroupMemberKind",
    "BurstmillServer_HostGet", "BurstmillServer_SchedulesStart", "BurstmillServer_SchedulesStop",
    "AbstractObject_Initialize", "AbstractObject_Finalize", "ScheduleGroup_Initialize", "ScheduleGroup_Finalize",
    "Schedule_Initialize", "Schedule_Finalize", "Capability_Finalize", "CapabilityValue_Initialize",
    "SchedulableObject_addSchedule", "SchedulableObject_createSchedule", "GroupSchedulableObject_GroupMemberKindGet",
    "AbstractRefreshableResult_AcceptResult", "AbstractRefreshableResult_AppendToBatch",
    "new_Burstmill", "new_BurstmillServer", "new_ScheduleGroup", "new_Schedule", "new_SchedulableObject",
    "new_BurstmillPort", "BurstmillPort_Initialize", "BurstmillPort_Finalize", "new_EthernetConfiguration",
    "EthernetConfiguration_Initialize", "EthernetConfiguration_Finalize", "new_Layer2Configuration",
    "new_Layer25Configuration", "new_Layer3Configuration",
    "new_IPv4Configuration", "IPv4Configuration_Initialize", "IPv4Configuration_Finalize",
    "new_IPv6Configuration", "IPv6Configuration_Initialize", "IPv6Configuration_Finalize",
    "IPv6Configuration_GetIPv6AddressWithoutNetmask",
    "new_VLANTag", "VLANTag_Initialize", "VLANTag_Finalize",
    "new_Capability", "new_CapabilityValue", "new_AbstractRefreshableResult", "new_TimeConvertor",
    "AbstractStream", "SizeModifier", "Stream_Initialize", "Stream_Finalize", "new_Stream", "new_StreamRuntimeStatus",
    "StreamRuntimeStatus_AcceptResult", "StreamRuntimeStatus_AppendToBatch", "StreamGrowingSizeModifier_checkSize",
    "AbstractModifier_Initialize", "new_MultipleBurstModifier",
]

NOT_PUBLISHED += [
    "FieldModifierBinding", "TagPositionToWire", "new_Frame", "Frame_Initialize", "Frame_Finalize",
    "Frame_ModifierFieldGet", "FrameTag_GetFormat", "FrameTag_GetMetrics", "FrameTagRx_SetFormat",
    "FrameTagRx_GetFormatFromString", "FrameTagFormat_GetPacketTagFormat", "FrameTagMetrics_GetPacketTagMetrics",
    "FrameSizeModifier_checkSize", "new_FrameTagTx", "new_FrameFieldModifierIncremental",
    "new_FrameSizeModifierGrowing",
]


# A port's receive counters: snapshot, history, samples, counter sets.
CLASSES["BurstmillPort"] += ["ResultGet", "ResultHistoryGet"]
CLASSES.update({
    "BurstmillPortResultRxData": [
        "PacketCountGet", "ByteCountGet", "ByteCountWithCRCGet", "TimestampGet", "TimestampFirstGet",
        "TimestampLastGet", "FramesizeMinimumGet", "FramesizeMaximumGet", "IntervalDurationGet",
    ],
    "BurstmillPortResultSnapshot": ["Clear", "RxUnicastGet", "RxBroadcastGet", "RxAllGet", "TimestampGet",
                                    "IntervalDurationGet", "RefreshTimestampGet", "RefreshImpl"],
    "BurstmillPortResultData": ["RxUnicastGet", "RxBroadcastGet", "RxAllGet", "TimestampGet", "IntervalDurationGet"],
    "BurstmillPortResultHistory": [
        "Clear", "SamplingIntervalDurationGet", "SamplingIntervalDurationSet", "SamplingBufferLengthGet",
        "SamplingBufferLengthSet", "CumulativeGet", "IntervalGet", "CumulativeGetByIndex", "IntervalGetByIndex",
        "CumulativeGetByTime", "IntervalGetByTime", "CumulativeLatestGet", "IntervalLatestGet",
        "CumulativeLengthGet", "IntervalLengthGet", "RefreshTimestampGet",
    ],
})
BASES["AbstractObject"] += ["BurstmillPortResultRxData", "BurstmillPortResultData"]
BASES["AbstractRefreshableResult"] += ["BurstmillPortResultSnapshot", "BurstmillPortResultHistory"]
OBJECT_LISTS["BurstmillPortResultDataList"] = "BurstmillPortResultData"
CONSTANTS.update({
    "BurstmillPortResultRxData_CounterType_RxBroadcast": 0, "BurstmillPortResultRxData_CounterType_RxUnicast": 1,
    "BurstmillPortResultRxData_CounterType_RxAll": 2,
})
MODULE_FUNCTIONS += ["ConvertCounterType"]
NOT_PUBLISHED += [
    "new_BurstmillPortResultRxData", "BurstmillPortResultRxData_SetResults", "BurstmillPortResultRxData_Initialize",
    "new_BurstmillPortResultSnapshot", "BurstmillPortResultSnapshot_Finalize",
    "BurstmillPortResultSnapshot_AcceptResult", "BurstmillPortResultSnapshot_AppendToBatch",
    "new_BurstmillPortResultData", "BurstmillPortResultData_UpdateCounters", "new_BurstmillPortResultHistory",
    "BurstmillPortResultHistory_AcceptResult", "BurstmillPortResultHistory_Finalize", "CombinePortCounters",
    "PortCounterSets",
]

# The transmit counters of streams, frames and frame size modifiers.
TX_COUNTERS = ["TimestampGet", "TimestampFirstGet", "TimestampLastGet", "PacketCountGet", "ByteCountGet",
               "FramesizeMaximumGet", "FramesizeMinimumGet", "IntervalDurationGet"]
TX_SNAPSHOT = TX_COUNTERS + ["Clear", "RefreshTimestampGet", "RefreshImpl"]
TX_HISTORY = [
    "Clear", "SamplingIntervalDurationGet", "SamplingIntervalDurationSet", "SamplingBufferLengthGet",
    "SamplingBufferLengthSet", "CumulativeGet", "IntervalGet", "CumulativeGetByIndex", "IntervalGetByIndex",
    "CumulativeGetByTime", "IntervalGetByTime", "CumulativeLatestGet", "IntervalLatestGet",
    "CumulativeLengthGet", "IntervalLengthGet", "RefreshTimestampGet",
]
CLASSES["Stream"] += ["ResultGet", "ResultHistoryGet"]
CLASSES["Frame"] += ["ResultGet", "ResultHistoryGet"]
CLASSES["FrameSizeModifier"] += ["ResultGet", "ResultClear"]
CLASSES.update({
    "StreamResultData": TX_COUNTERS,
    "StreamResultSnapshot": TX_SNAPSHOT,
    "StreamResultHistory": TX_HISTORY,
    "FrameResultData": TX_COUNTERS,
    "FrameResultSnapshot": TX_SNAPSHOT,
    "FrameResultHistory": TX_HISTORY,
    "FrameSizeModifierResultSnapshot": TX_SNAPSHOT + ["PacketCountBelowMinimumGet", "PacketCountAboveMaximumGet"],
})
BASES["AbstractObject"] += ["StreamResultData", "FrameResultData"]
BASES["AbstractRefreshableResult"] += ["StreamResultSnapshot", "StreamResultHistory", "FrameResultSnapshot",
                                       "FrameResultHistory", "FrameSizeModifierResultSnapshot"]
OBJECT_LISTS.update({
    "StreamResultList": "StreamResultData",
    "FrameResultDataList": "FrameResultData",
    "FrameResultSnapshotList": "FrameResultSnapshot",
})
NOT_PUBLISHED += [
    "Result", "ResultCounters", "ResultCountersSizeDistribution",
    "new_StreamResultData", "StreamResultData_update", "StreamResultData_Initialize", "StreamResultData_TypeGet",
    "new_StreamResultSnapshot", "StreamResultSnapshot_AcceptResult", "StreamResultSnapshot_AppendToBatch",
    "StreamResultSnapshot_Finalize", "new_StreamResultHistory", "StreamResultHistory_AcceptResult",
    "StreamResultHistory_AppendToBatch", "new_FrameResultData", "FrameResultData_update", "new_FrameResultSnapshot",
    "FrameResultSnapshot_AcceptResult", "new_FrameResultHistory", "FrameResultHistory_AcceptResult",
    "new_FrameSizeModifierResultSnapshot", "FrameSizeModifierResultSnapshot_AcceptResult",
    "FrameSizeModifierResultSnapshot_AppendToBatch", "FrameSizeModifierResultSnapshot_Finalize",
]

# The DHCP clients of the layer-3 configurations and their session information.
CLASSES.update({
    "DHCPv4Protocol": [
        "Perform", "PerformAsync", "Release", "ReleaseEnable", "ReleaseIsEnabled", "BroadcastFlagEnable",
        "BroadcastFlagIsEnabled", "DiscoverInitialTimeoutSet", "DiscoverInitialTimeoutGet", "DiscoverMaxRetriesSet",
        "DiscoverMaxRetriesGet", "RequestInitialTimeoutSet", "RequestInitialTimeoutGet", "RequestMaxRetriesSet",
        "RequestMaxRetriesGet", "RetransmissionPolicySet", "RetransmissionPolicyGet", "DHCPv4SessionInfoGet",
    ],
    "DHCPv4SessionInfo": [
        "RefreshTimestampGet", "TxGet", "RxGet", "DiscoverTimestampLastGet", "OfferTimestampLastGet",
        "RequestTimestampLastGet", "AckTimestampLastGet", "TransactionIDGet", "LeaseTimeGet", "SiAddrGet",
        "GiAddrGet", "DHCPServerAddrGet", "DHCPOptionGet",
    ],
    "DHCPv6Protocol": [
        "Perform", "PerformAsync", "Release", "ReleaseEnable", "ReleaseIsEnabled", "RetransmissionPolicySet",
        "RetransmissionPolicyGet", "DHCPv6SessionInfoGet",
    ] + [stage + parameter + suffix
         for stage in ("Solicit", "Request", "Confirm", "Renew", "Inform")
         for parameter in ("InitialTimeout", "MaxTimeout", "MaxRetries", "MaxDuration")
         for suffix in ("Set", "Get")],
    "DHCPv6SessionInfo": [
        "RefreshTimestampGet", "TxGet", "RxGet", "SolicitTimestampLastGet", "AdvertiseTimestampLastGet",
        "RequestTimestampLastGet", "ReplyTimestampLastGet",
    ],
})
CLASSES["IPv4Configuration"].append("ProtocolDhcpGet")
CLASSES["IPv6Configuration"].append("ProtocolDhcpGet")
BASES["AbstractObject"] += ["DHCPv4Protocol", "DHCPv4SessionInfo", "DHCPv6Protocol", "DHCPv6SessionInfo"]
CONSTANTS.update({
    "RetransmissionPolicy_Unknown": 0, "RetransmissionPolicy_RfcSuggested": 1, "RetransmissionPolicy_FixedTiming": 2,
})
MODULE_FUNCTIONS += ["ConvertRetransmissionPolicyToString", "ConvertRetransmissionPolicyFromString"]
NOT_PUBLISHED += [
    "new_DHCPv4Protocol", "DHCPv4Protocol_Initialize", "DHCPv4Protocol_Finalize", "new_DHCPv4SessionInfo",
    "DHCPv4SessionInfo_Initialize", "DHCPv4SessionInfo_Finalize", "new_DHCPv6Protocol", "DHCPv6Protocol_Initialize",
    "DHCPv6Protocol_Finalize", "new_DHCPv6SessionInfo", "DHCPv6SessionInfo_Initialize",
    "DHCPv6SessionInfo_Finalize", "RetransmissionPolicyToWire", "RetransmissionPolicyFromWire",
    "DhcpCounterSnapshot", "PendingPerform",
]


# PPPoE clients of a port's layer 2.5, their PPP object, PAP, CHAP, IPCP and IPv6CP.
CLASSES["BurstmillPort"] += ["Layer25PPPoEAdd", "Layer25PPPoEGet", "Layer25PPPoERemove"]
CLASSES.update({
    "PPPoEClient": ["PppGet", "ServiceNameSet", "ServiceNameGet", "SessionIdGet", "Start", "StartAsync", "Terminate",
                    "StatusGet", "ServerGet"],
    "PPPProtocol": ["PortGet", "AuthProtocolPapAdd", "AuthProtocolPapGet", "AuthProtocolChapAdd",
                    "AuthProtocolChapGet", "NcpIpcpAdd", "NcpIpcpGet", "NcpIpv6cpAdd", "NcpIpv6cpGet"],
    "PPPAuthProtocol": [],
    "PAPProtocol": ["PeerIDGet", "PeerIDSet", "PasswordGet", "PasswordSet", "GetPPPProtocol"],
    "CHAPProtocol": ["SecretGet", "SecretSet", "GetPPPProtocol"],
    "PPPNetworkControlProtocol": [],
    "IPv4CPProtocol": ["IpAddressGet", "IpAddressSet", "IpAddressRemoteGet", "IpAddressPeerProvided", "Open", "Close"],
    "IPv6CPProtocol": ["InterfaceIdentifierGet", "InterfaceIdentifierRemoteGet", "Open", "Close"],
})
BASES["Layer25Configuration"] += ["PPPoEClient"]
BASES["AbstractObject"] += ["PPPProtocol", "PPPAuthProtocol", "PPPNetworkControlProtocol"]
BASES.update({
    "PPPAuthProtocol": ["PAPProtocol", "CHAPProtocol"],
    "PPPNetworkControlProtocol": ["IPv4CPProtocol", "IPv6CPProtocol"],
})
OBJECT_LISTS.update({
    "Layer25PPPoEList": "PPPoEClient",
    "PAPProtocolList": "PAPProtocol",
    "CHAPProtocolList": "CHAPProtocol",
    "IPCPProtocolList": "IPv4CPProtocol",
    "IPv6CPProtocolList": "IPv6CPProtocol",
})
CONSTANTS.update({
    "PPPoEStatus_Initial": 0, "PPPoEStatus_Discovering": 1, "PPPoEStatus_Requesting": 2,
    "PPPoEStatus_SessionActive": 3, "PPPoEStatus_Terminated": 4,
})
MODULE_FUNCTIONS += ["ConvertPPPoEStatusToString"]
NOT_PUBLISHED += [
    "new_PPPoEClient", "PPPoEClient_Initialize", "PPPoEClient_Finalize", "PPPoEClient_createSchedule",
    "new_PPPProtocol", "PPPProtocol_Initialize", "PPPProtocol_Finalize", "new_PAPProtocol", "PAPProtocol_Initialize",
    "new_CHAPProtocol", "new_IPv4CPProtocol", "new_IPv6CPProtocol", "new_PPPAuthProtocol",
    "new_PPPNetworkControlProtocol", "MaskedCredential", "kMaskedCredential",
]

# The receive analysers: their bases, and the analysers a port holds.
CLASSES.update({
    "Rx": ["FilterSet", "FilterGet"],
    "Trigger": [],
    "TaggedRx": ["FrameTagGet", "FrameTagSet", "FrameTagDefaultSet"],
    "Latency": [],
})
CLASSES.update({
    "TriggerBasic": ["ResultClear", "ResultGet", "ResultHistoryGet"],
    "TriggerSizeDistribution": ["ResultClear", "ResultGet"],
    "OutOfSequence": ["ResultClear", "ResultGet", "ResultHistoryGet"],
})
CLASSES["BurstmillPort"] += [
    "RxTriggerBasicAdd", "RxTriggerBasicGet", "RxTriggerBasicRemove", "RxTriggerSizeDistributionAdd",
    "RxTriggerSizeDistributionGet", "RxTriggerSizeDistributionRemove", "RxOutOfSequenceBasicAdd",
    "RxOutOfSequenceBasicGet", "RxOutOfSequenceBasicRemove",
]
BASES["AbstractObject"] += ["Rx"]
BASES.update({
    "Rx": ["Trigger", "TaggedRx"],
    "Trigger": ["TriggerBasic", "TriggerSizeDistribution"],
    "TaggedRx": ["Latency", "OutOfSequence"],
})
OBJECT_LISTS.update({
    "TriggerBasicList": "TriggerBasic",
    "TriggerSizeDistributionList": "TriggerSizeDistribution",
    "OutOfSequenceList": "OutOfSequence",
})
NOT_PUBLISHED += [
    "Rx_Initialize", "Rx_Finalize", "TaggedRx_SetTagFormat", "TaggedRx_GetTagFormat", "TaggedRx_SetTagPosition",
    "TaggedRx_TagTypeGet", "TriggerBasic_Initialize", "TriggerBasic_Finalize", "OutOfSequence_SetTagPosition",
    "OutOfSequence_GetTagFormat",
]

# The latency analysers of a port (their results come with the latency results).
CLASSES["BurstmillPort"] += ["RxLatencyBasicAdd", "RxLatencyBasicGet", "RxLatencyBasicRemove",
                             "RxLatencyDistributionAdd", "RxLatencyDistributionGet", "RxLatencyDistributionRemove"]
CLASSES.update({
    "LatencyBasic": ["ResultClear"],
    "LatencyDistribution": ["RangeSet", "RangeGet", "RangeMinimumGet", "RangeMaximumGet", "BucketWidthGet",
                            "BucketCountGet", "ResultClear", "FrameTagSet"],
})
BASES["Latency"] = ["LatencyBasic", "LatencyDistribution"]
OBJECT_LISTS.update({"LatencyBasicList": "LatencyBasic", "LatencyDistributionList": "LatencyDistribution"})
NOT_PUBLISHED += [
    "new_LatencyBasic", "LatencyBasic_Initialize", "LatencyBasic_Finalize", "LatencyBasic_SetTagFormat",
    "LatencyBasic_GetTagPosition", "new_LatencyDistribution", "LatencyDistribution_Finalize",
    "LatencyDistribution_SetTagMetrics", "LatencyDistribution_GetTagFormat", "LatencyTagCommands", "RxAnalyser",
    "TaggedAnalyser", "PortAnalyserTraits",
]

# The receive analysers' results: snapshots, histories and their samples.
RX_COUNTERS = ["TimestampGet", "TimestampFirstGet", "TimestampLastGet", "PacketCountGet", "ByteCountGet",
               "FramesizeMaximumGet", "FramesizeMinimumGet"]
SEQUENCE_COUNTERS = RX_COUNTERS + ["PacketCountOutOfSequenceGet", "PacketCountValidGet", "PacketCountInvalidGet",
                                   "PacketCountMissingGet", "BiggestSequenceNumberGapGet", "IntervalDurationGet"]
CLASSES.update({
    "TriggerBasicResultData": RX_COUNTERS + ["IntervalDurationGet", "TypeGet"],
    "TriggerBasicResultSnapshot": RX_COUNTERS + ["IntervalDurationGet", "RefreshTimestampGet"],
    "TriggerBasicResultHistory": TX_HISTORY,
    "TriggerSizeDistributionResultSnapshot": RX_COUNTERS + [
        "PacketCountBelowMinimumGet", "PacketCountAboveMaximumGet", "RefreshTimestampGet"],
    "OutOfSequenceResultData": SEQUENCE_COUNTERS,
    "OutOfSequenceResultSnapshot": SEQUENCE_COUNTERS + ["RefreshTimestampGet"],
    "OutOfSequenceResultHistory": TX_HISTORY,
})
BASES["AbstractObject"] += ["TriggerBasicResultData", "OutOfSequenceResultData"]
BASES["AbstractRefreshableResult"] += [
    "TriggerBasicResultSnapshot", "TriggerBasicResultHistory", "TriggerSizeDistributionResultSnapshot",
    "OutOfSequenceResultSnapshot", "OutOfSequenceResultHistory"]
OBJECT_LISTS.update({
    "TriggerBasicResultDataList": "TriggerBasicResultData",
    "OutOfSequenceResultDataList": "OutOfSequenceResultData",
})
# A snapshot's Clear belongs to its analyser's ResultClear.
NOT_PUBLISHED += [
    "ResultValidated", "ResultOutOfSequence",
    "TriggerBasicResultSnapshot_Clear", "TriggerSizeDistributionResultSnapshot_Clear",
    "OutOfSequenceResultSnapshot_Clear", "new_TriggerBasicResultSnapshot", "new_TriggerBasicResultHistory",
    "new_TriggerBasicResultData", "TriggerBasicResultData_update", "TriggerBasicResultSnapshot_AcceptResult",
    "TriggerBasicResultHistory_AcceptResult", "new_OutOfSequenceResultData", "new_OutOfSequenceResultSnapshot",
    "new_OutOfSequenceResultHistory", "OutOfSequenceResultHistory_AcceptResult",
    "new_TriggerSizeDistributionResultSnapshot",
]
# The basic latency analyser's results: its snapshot, history and samples.
CLASSES["LatencyBasic"] += ["ResultGet", "ResultHistoryGet"]
LATENCY_COUNTERS = RX_COUNTERS + ["PacketCountValidGet", "PacketCountInvalidGet", "LatencyMinimumGet",
                                  "LatencyMaximumGet", "LatencyAverageGet", "JitterGet", "IntervalDurationGet"]
CLASSES.update({
    "LatencyBasicResultData": LATENCY_COUNTERS + ["TypeGet"],
    "LatencyBasicResultSnapshot": LATENCY_COUNTERS + ["RefreshTimestampGet"],
    "LatencyBasicResultHistory": TX_HISTORY,
})
BASES["AbstractObject"] += ["LatencyBasicResultData"]
BASES["AbstractRefreshableResult"] += ["LatencyBasicResultSnapshot", "LatencyBasicResultHistory"]
OBJECT_LISTS.update({"LatencyBasicResultDataList": "LatencyBasicResultData"})
NOT_PUBLISHED += [
    "ResultLatency", "LatencyBasicResultSnapshot_Clear", "new_LatencyBasicResultSnapshot",
    "new_LatencyBasicResultHistory", "new_LatencyBasicResultData", "LatencyBasicResultData_update",
    "LatencyBasicResultSnapshot_AcceptResult", "LatencyBasicResultHistory_AcceptResult",
]

# The latency distribution analyser's results: a new snapshot per ResultGet,
# the history and its samples, each with the packet count of every bucket.
LATENCY_DISTRIBUTION_COUNTERS = RX_COUNTERS + [
    "PacketCountValidGet", "PacketCountInvalidGet", "LatencyMinimumGet", "LatencyMaximumGet", "LatencyAverageGet",
    "JitterGet", "RangeMinimumGet", "RangeMaximumGet", "BucketWidthGet", "BucketCountGet",
    "PacketCountBelowMinimumGet", "PacketCountAboveMaximumGet", "PacketCountBucketsGet"]
CLASSES["LatencyDistribution"] += ["ResultGet", "ResultHistoryGet"]
CLASSES.update({
    "LatencyDistributionResultData": LATENCY_DISTRIBUTION_COUNTERS + ["IntervalDurationGet", "TypeGet"],
    "LatencyDistributionResultSnapshot": LATENCY_DISTRIBUTION_COUNTERS + ["RefreshTimestampGet"],
    "LatencyDistributionResultHistory": TX_HISTORY,
})
BASES["AbstractObject"] += ["LatencyDistributionResultData"]
BASES["AbstractRefreshableResult"] += ["LatencyDistributionResultSnapshot", "LatencyDistributionResultHistory"]
OBJECT_LISTS.update({"LatencyDistributionResultDataList": "LatencyDistributionResultData"})
NOT_PUBLISHED += [
    "new_LatencyDistributionResultData", "new_LatencyDistributionResultSnapshot",
    "new_LatencyDistributionResultHistory", "LatencyDistributionResultSnapshot_Clear",
    "LatencyDistributionResultSnapshot_AcceptResult", "LatencyDistributionResultHistory_AcceptResult",
    "LatencyDistributionResultHistory_BucketsOf", "LatencyDistributionResultData_update",
]
# ICMP echo sessions of an IPv4 configuration and their counters.
CLASSES["IPv4Configuration"].append("ProtocolIcmpGet")
CLASSES.update({
    "ICMPProtocol": ["SessionAdd", "SessionGet", "SessionDestroy", "PortGet", "ServerGet"],
    "ICMPEchoSession": [
        "RemoteAddressGet", "TtlGet", "TypeOfServiceGet", "IdentifierGet", "DataSizeGet", "EchoLoopIntervalGet",
        "EchoLoopCountGet", "GetICMPProtocol", "RemoteAddressSet", "TtlSet", "TypeOfServiceSet", "DataSizeSet",
        "EchoLoopIntervalSet", "EchoLoopCountSet", "EchoRequestSend", "EchoLoopStart", "EchoLoopStop",
        "EchoStatsClear", "SessionInfoGet",
    ],
    "ICMPEchoSessionInfo": [
        "TxEchoRequestsGet", "TxEchoRepliesGet", "RxEchoRequestsGet", "RxEchoRepliesGet", "RefreshTimestampGet",
    ],
})
BASES["AbstractObject"] += ["ICMPProtocol", "ICMPEchoSession", "ICMPEchoSessionInfo"]
OBJECT_LISTS.update({"ICMPEchoSessionList": "ICMPEchoSession"})
NOT_PUBLISHED += [
    "new_ICMPProtocol", "ICMPProtocol_Initialize", "ICMPProtocol_Finalize", "new_ICMPEchoSession",
    "ICMPEchoSession_Initialize", "ICMPEchoSession_Finalize", "new_ICMPEchoSessionInfo",
    "ICMPEchoSessionInfo_Initialize", "ICMPEchoSessionInfo_Finalize", "ICMPEchoSessionInfo_AcceptResult",
    "ICMPEchoSessionInfo_AppendToBatch", "NextEchoIdentifier",
]

# ICMPv6 echo sessions of an IPv6 configuration and their counters.
CLASSES["IPv6Configuration"].append("ProtocolIcmpGet")
CLASSES.update({
    "ICMPv6Protocol": ["SessionAdd", "SessionGet", "SessionDestroy", "PortGet"],
    "ICMPv6EchoSession": [
        "RemoteAddressGet", "HopLimitGet", "TrafficClassGet", "IdentifierGet", "DataSizeGet", "EchoLoopIntervalGet",
        "EchoLoopCountGet", "GetICMPv6Protocol", "RemoteAddressSet", "HopLimitSet", "TrafficClassSet",
        "DataSizeSet", "EchoLoopIntervalSet", "EchoLoopCountSet", "EchoRequestSend", "EchoLoopStart",
        "EchoLoopStop", "EchoStatisticsClear", "SessionInfoGet",
    ],
    "ICMPv6EchoSessionInfo": [
        "TxEchoRequestsGet", "TxEchoRepliesGet", "RxEchoRequestsGet", "RxEchoRepliesGet", "RefreshTimestampGet",
    ],
})
BASES["AbstractObject"] += ["ICMPv6Protocol", "ICMPv6EchoSession", "ICMPv6EchoSessionInfo"]
OBJECT_LISTS.update({"ICMPv6EchoSessionList": "ICMPv6EchoSession"})
NOT_PUBLISHED += [
    "new_ICMPv6Protocol", "ICMPv6Protocol_Initialize", "ICMPv6Protocol_Finalize", "new_ICMPv6EchoSession",
    "ICMPv6EchoSession_Initialize", "ICMPv6EchoSession_Finalize", "new_ICMPv6EchoSessionInfo",
    "ICMPv6EchoSessionInfo_Initialize", "ICMPv6EchoSessionInfo_Finalize", "ICMPv6EchoSessionInfo_AcceptResult",
    "ICMPv6EchoSessionInfo_AppendToBatch", "FetchEchoSnapshot",
]

# Packet dumps of traffic interfaces, downloaded into pcap files.
CLASSES["BurstmillServer"] += ["PacketDumpCreate", "PacketDumpDestroy"]
CLASSES["BurstmillInterface"] += ["PacketDumpCreate", "PacketDumpDestroy"]
CLASSES["PacketDump"] = ["SnapshotLengthGet", "SnapshotLengthSet", "FilterGet", "FilterSet", "Start", "Stop",
                         "FileNameGet", "FileSizeGet", "ServerGet"]
BASES["AbstractObject"] += ["PacketDump"]
NOT_PUBLISHED += ["new_PacketDump", "PacketDump_Initialize", "PacketDump_Finalize", "PacketDump_GetBurstmillInterface",
                  "PCAPWriter", "OwnerOnlyFile"]

# Raw packet captures of a port, their result snapshot and captured frames.
CLASSES["BurstmillPort"] += ["RxCaptureBasicAdd", "RxCaptureBasicGet", "RxCaptureBasicRemove"]
CLASSES.update({
    "Capture": ["FileNameRemoteGet", "Start", "Stop", "ResultGet"],
    "CaptureRawPacket": ["FilterSet", "FilterGet", "FileNameRemoteGet", "Start", "Stop", "ResultGet"],
    "CaptureResultSnapshot": [
        "PacketCountGet", "ByteCountGet", "ErrorCountGet", "CaptureDurationGet", "StateNameGet",
        "RefreshTimestampGet", "FramesGet", "FramesGetByIndex", "PcapLastFileNameGet", "Clear", "PcapSave",
        "PcapNanoSave",
    ],
    "CapturedFrame": ["TimestampGet", "BufferGet", "LengthGet", "BytesGet"],
})
BASES["AbstractObject"] += ["CaptureResultSnapshot", "CapturedFrame"]
BASES["Rx"] += ["Capture"]
BASES["Capture"] = ["CaptureRawPacket"]
OBJECT_LISTS.update({"CaptureRawPacketList": "CaptureRawPacket", "CapturedFrameList": "CapturedFrame"})
NOT_PUBLISHED += [
    "new_CaptureRawPacket", "CaptureRawPacket_Initialize", "CaptureRawPacket_Finalize", "new_CaptureResultSnapshot",
    "CaptureResultSnapshot_Initialize", "CaptureResultSnapshot_Finalize", "CaptureResultSnapshot_RefreshImpl",
]

@pytest.fixture(scope="session")
def ext(bm):
    import _burstmill

    return _burstmill


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_class_and_its_flat_functions_are_published(bm, ext, name):
    assert isinstance(getattr(bm, name), type)
    missing = [f"{name}_{method}" for method in CLASSES[name] if not callable(getattr(ext, f"{name}_{method}", None))]
    assert missing == []
    assert all(callable(getattr(getattr(bm, name), method)) for method in CLASSES[name])


@pytest.mark.parametrize("base", sorted(BASES))
def test_class_tree(bm, base):
    assert [name for name in BASES[base] if not issubclass(getattr(bm, name), getattr(bm, base))] == []


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_only_values_can_be_constructed(bm, ext, name):
    assert hasattr(ext, f"new_{name}") == (name in CONSTRUCTIBLE)
    if name not in CONSTRUCTIBLE:
        with pytest.raises(AttributeError, match="No constructor defined"):
            getattr(bm, name)()


@pytest.mark.parametrize("name", sorted(CONSTANTS))
def test_constant_value(bm, ext, name):
    assert getattr(ext, name) == CONSTANTS[name]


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


@pytest.mark.parametrize("name", NOT_PUBLISHED)
def test_not_published(bm, ext, name):
    assert not hasattr(ext, name) and not hasattr(bm, name)


@pytest.mark.parametrize("name", sorted(OBJECT_LISTS) + [row[0] for row in VALUE_LISTS] + MAPS + OTHER_CONTAINERS)
def test_container_type_is_published(bm, name):
    assert isinstance(getattr(bm, name), type)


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
            "PortCreate(BurstmillServer self, BurstmillInterface interface) -> BurstmillPort",
            "PortCreate(BurstmillServer self, std::string const & interfaceName) -> BurstmillPort",
            "PortCreate(BurstmillServer self, PhysicalInterface physicalInterface, int index) -> BurstmillPort",
        ]),
        ("Burstmill.ServerAdd", [
            "ServerAdd(Burstmill self, std::string const & host, int port=9002, long long timeout=10000000000LL)"
            " -> BurstmillServer",
        ]),
        ("VLANTag.IDSet", ["IDSet(VLANTag self, int id)", "Sets the VLAN ID"]),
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
