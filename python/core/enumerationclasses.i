// The classes of the enumerations' values and their conversions to text, made
// once every constant and class of the module exists (so: included last).
//
// Each enumeration the module publishes constants of gets a class of its own,
// an int subclass named as the constants' prefix (LogLevel,
// HTTPClient_RequestStartType), and its constants, on the module and on the
// class they are nested in, become values of it; calls return values of it
// (enumerations.i). Each has its conversion to text under one name,
// Convert<Enumeration>ToString: the library's own function where it has one,
// else the library's text of the value (or its constant's name). The names the
// module has always had for some of them stay, as the same functions.

%pythoncode %{
class _Enumeration(int):
    """A value of one of the API's enumerations: an int, compared, hashed,
    formatted and stored as its number, whose repr names its constant."""

    __slots__ = ()
    # value -> the enumerator's name (per class)
    _names = {}

    def __repr__(self):
        name = self._names.get(int(self))
        if name is None:
            return "%s(%d)" % (type(self).__name__, int(self))
        return "%s_%s" % (type(self).__name__, name)

    __str__ = int.__repr__

    # A copy, a pickle or another process gets the plain number.
    def __reduce__(self):
        return (int, (int(self),))


# Conversions to text the module published under names of their own, by the
# enumeration they convert: each is also Convert<Enumeration>ToString.
_TO_TEXT_NAMES = {
    "LogLevel": "ConvertToString",
    "IGMPVersion": "IGMPVersionToString",
    "MLDVersion": "MLDVersionToString",
    "MulticastSourceFilter": "MulticastFilterToString",
    "NetworkInterfaceType": "NetworkInterfaceTypeToString",
    "StreamRuntimeStatus_transmit_status": "ConvertRuntimeTransmitStatus",
    "StreamRuntimeStatus_transmit_error_status": "ConvertRuntimeTransmitErrorStatus",
    "StreamRuntimeStatus_transmit_error_source": "ConvertRuntimeTransmitErrorSource",
    "BurstmillPortResultRxData_CounterType": "ConvertCounterType",
    "HTTPClient_RequestStartType": "ConvertRequestStartTypeToString",
    "HTTPSessionInfo_Role": "ConvertRoleToString",
}

# Published enumeration name -> the class of its values.
_enumerations = {}


def _to_text(qualified, klass):
    """The conversion to text of the enumeration whose values are `klass`."""
    name = klass.__name__

    def convert(value):
        if isinstance(value, _Enumeration) and type(value) is not klass:
            raise TypeError("Convert%sToString takes a %s value, not %r, a value of another enumeration"
                            % (name, name, value))
        if not isinstance(value, int):
            raise TypeError("Convert%sToString takes a %s value (an int), not %s"
                            % (name, name, type(value).__name__))
        return _EnumerationText(qualified, value)

    convert.__name__ = convert.__qualname__ = "Convert%sToString" % name
    convert.__doc__ = ("Convert%sToString(value) -> str\n\n"
                       "The text of a %s value. Raises ConfigError for a number that is no %s value, "
                       "TypeError for a value of another enumeration." % (name, name, name))
    return convert


def _publish_enumerations(module, extension):
    constants = {}
    for qualified, constant, value_name, value in _EnumerationConstants():
        constants.setdefault(qualified, []).append((constant, value_name, value))
    made = []
    for qualified, rows in constants.items():
        path = qualified.split("::")
        if path[0] == "API":
            path = path[1:]
        name = "_".join(path)
        names = {}
        for _, value_name, value in rows:
            names.setdefault(value, value_name)
        klass = type(name, (_Enumeration,), {"__slots__": (), "_names": names, "__module__": __name__})
        _EnumerationClassSet(qualified, klass, _Enumeration)
        _enumerations[name] = klass
        made.append((qualified, path, klass))
        for constant, _, value in rows:
            setattr(module, constant, klass(value))
            setattr(extension, constant, klass(value))
        uniform = "Convert%sToString" % name
        if uniform not in module.__dict__:
            older = module.__dict__.get(_TO_TEXT_NAMES.get(name))
            setattr(module, uniform, older if older is not None else _to_text(qualified, klass))
    # The same constants where the module holds them under other names: a
    # nested enumeration's on its class, without the class's name, and an
    # alias kept for scripts, each as its enumeration's value (the longest
    # name that begins it decides).
    by_owner = {}
    for _, path, klass in made:
        for owner in (module, extension):
            by_owner.setdefault(owner, []).append(("_".join(path) + "_", klass))
        outer = module.__dict__.get("_".join(path[:-1])) if len(path) > 1 else None
        if isinstance(outer, type):
            by_owner.setdefault(outer, []).append((path[-1] + "_", klass))
    for owner, prefixes in by_owner.items():
        prefixes.sort(key=lambda row: -len(row[0]))
        for key, held in list(vars(owner).items()):
            if type(held) is not int:
                continue
            found = next(((prefix, klass) for prefix, klass in prefixes if key.startswith(prefix)), None)
            if found is None:
                continue
            prefix, klass = found
            # A value published as a plain constant of its own (an enumerator
            # whose name Python keeps for itself) joins the enumeration here.
            klass._names.setdefault(held, key[len(prefix):])
            setattr(owner, key, klass(held))


_publish_enumerations(_sys.modules[__name__], _burstmill)
%}
