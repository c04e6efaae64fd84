"""What SWIG writes, in Python's terms: the signature lines of the shadow
module's docstrings, and the table of forms a wrong argument's error names."""

import re

_INTEGERS = {"int", "long", "long long", "short", "unsigned", "unsigned int", "unsigned long", "unsigned long long",
             "unsigned short", "unsigned char", "char", "size_t", "std::size_t", "int8_t", "int16_t", "int32_t",
             "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t"}
_PLAIN_TYPES = {"bool": "bool", "double": "float", "float": "float", "std::string": "str", "char const *": "str",
                "PyObject *": "object", "PySliceObject *": "slice", "void": None}
_OBJECT_VECTOR = re.compile(r"^std::vector<\s*(?:API::)?(\w+)\s*\*\s*,\s*std::allocator<.*>\s*>$")
_CONTAINER_MEMBER = re.compile(r"^std::(?:vector|map)<\s*(.*?)\s*(?:,.*)?>::(difference_type|size_type|value_type|"
                               r"key_type|mapped_type)$")


def python_type(cpp):
    """The Python type a C++ type in SWIG's spelling reaches scripts as:
    `std::string const &` is str, `long long` int, a vector of API object
    pointers a list of them, an enumeration (`API::HTTPClient::RequestStartType`)
    its class (HTTPClient_RequestStartType), a class its Python class."""
    cpp = re.sub(r"\s+", " ", cpp).strip()
    cpp = re.sub(r"^(?:const )?(.*?)(?: const)?(?: &| &&)?$", r"\1", cpp)
    if cpp in _PLAIN_TYPES:
        return _PLAIN_TYPES[cpp]
    if cpp in _INTEGERS:
        return "int"
    vector = _OBJECT_VECTOR.match(cpp)
    if vector:
        return f"list of {vector.group(1)}"
    member = _CONTAINER_MEMBER.match(cpp)
    if member:
        return "int" if member.group(2) in ("difference_type", "size_type") else python_type(member.group(1))
    if cpp.startswith("API::"):
        return cpp[len("API::"):].replace("::", "_")
    pointer = re.match(r"^(\w+) \*$", cpp)
    if pointer:
        return pointer.group(1)
    return cpp


def _api_python_type(cpp):
    shown = python_type(cpp)
    return "bytes" if shown == "Buffer" else shown


def _python_default(value, type_name):
    value = value.strip()
    if re.fullmatch(r"-?\d+(?:LL|L|ULL|UL|U)?", value, re.I):
        return re.sub(r"[LU]+$", "", value, flags=re.I)
    if value in ("true", "false"):
        return value.capitalize()
    if value in ("nullptr", "NULL"):
        return "None"
    if value in ("std::string()", '""'):
        return "''"
    if re.fullmatch(r"\w+", value) and type_name and re.fullmatch(r"\w+", type_name) and value[:1].isupper() \
            and not value.startswith(type_name) and type_name not in ("int", "float", "str", "bool"):
        return f"{type_name}_{value}"  # an enumeration's constant: `PlainText` is DescriptionFormat_PlainText
    return value


def _split_parameters(text):
    parts, depth, start = [], 0, 0
    for i, char in enumerate(text):
        depth += {"<": 1, "(": 1, ">": -1, ")": -1}.get(char, 0)
        if char == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


# The module's byte containers: their own methods take and give their element
# types, while the API's methods take any bytes-like object for one and give
# bytes (python/capture/capture.i).
_BYTE_CONTAINERS = {"Buffer", "BufferList"}


def python_signature(line, owner=None):
    """A signature line SWIG wrote (`ServerAdd(Burstmill self, std::string const
    & host, int port=9002) -> BurstmillServer`) in Python's terms (`ServerAdd(self,
    host: str, port: int = 9002) -> BurstmillServer`); None for another line.
    `owner` is the class whose method it is."""
    convert = python_type if owner in _BYTE_CONTAINERS else _api_python_type
    match = re.match(r"^(\w+)\((.*)\)(?: -> (.+))?$", line.strip())
    if not match:
        return None
    name, parameters, result = match.groups()
    shown = []
    for parameter in _split_parameters(parameters):
        declared = re.match(r"^(.*?)\s*\b(\w+)(?:=(.*))?$", parameter, re.S)
        if not declared or not declared.group(1):
            return None
        cpp, argument, default = declared.groups()
        if argument == "self":
            shown.append("self")
            continue
        type_name = convert(cpp)
        text = f"{argument}: {type_name}"
        if default is not None:
            text += f" = {_python_default(default, type_name)}"
        shown.append(text)
    returned = convert(result) if result else None
    if name == "__init__":
        returned = None
    return f"{name}({', '.join(shown)})" + (f" -> {returned}" if returned else "")


# An attribute of a class (a pair's members), documented by SWIG with its C++ type.
_ATTRIBUTE = re.compile(r'^(\s+)(\w+) = property\(_burstmill\.\w+, _burstmill\.(\w+), doc=r"""\2 : (.+)"""\)$')


def python_signatures(module_text):
    """The shadow module with each docstring's signature lines in Python's terms:
    a line of a method's docstring that calls the method by its name, and an
    attribute's type ("first : int")."""
    lines = module_text.split("\n")
    method = owner = None
    for index, line in enumerate(lines):
        declared = re.match(r"^class (\w+)\b", line)
        if declared:
            owner = declared.group(1)
        attribute = _ATTRIBUTE.match(line)
        if attribute:
            cpp = attribute.group(4)
            lines[index] = line.replace(f'r"""{attribute.group(2)} : {cpp}"""',
                                        f'r"""{attribute.group(2)} : {python_type(cpp)}"""')
            continue
        defined = re.match(r"^\s*def (\w+)\(", line)
        if defined:
            method = defined.group(1)
            continue
        if method is None:
            continue
        indent, opening, body, closing = re.match(r'^(\s*)(r""")?(.*?)("""\s*)?$', line).groups()
        if method == "__init__":
            # SWIG names a constructor by its C++ class and result ("Exception()
            # -> BurstmillAPIException"); scripts call it as the class.
            body = re.sub(rf"^(?!__init__\()\w+\((.*)\) -> {owner}$",
                          lambda m: f"__init__({owner} self" + (", " + m.group(1) if m.group(1) else "") + ")", body)
        if body.startswith(method + "("):
            rewritten = python_signature(body, owner)
            if rewritten is not None:
                lines[index] = indent + (opening or "") + rewritten + (closing or "")
        elif closing is not None:
            method = None
    return "\n".join(lines)


# ---------------------------------------------------------------------------
# The forms a wrong argument's error shows
#
# A wrong argument raises Python's own error in Python's words
# (python/core/argumenterrors.i): which method, which argument, what it takes,
# and for a method of several forms those forms. The wrappers know only their
# own names ("Burstmill_ServerAdd") and C++ types; this table gives each the
# name scripts call it by and its forms as help() shows them, read from the
# shadow module once its signatures are in Python's terms.

# A call of a wrapper in a shadow function's body, and whether it passes the
# object itself first.
_WRAPPER_CALL = re.compile(r"\b_burstmill\.(\w+)\((self\b)?")
_SIGNATURE_LINE = re.compile(r"^(?:r\"\"\")?(\w+\(.*\)(?: -> .+?)?)(?:\"\"\")?$")


def _function_forms(name, owner, body):
    """(wrapper, (shown, called, forms)) of a shadow function `name` (of class
    `owner`, or the module's when None) whose body is `body`; None when it
    calls no wrapper or shows no signature."""
    forms = [match.group(1) for match in map(_SIGNATURE_LINE.match, (line.strip() for line in body))
             if match and match.group(1).startswith(name + "(")]
    # A constructor hands the new object to a wrapper of its own (X_swiginit).
    calls = [call for call in _WRAPPER_CALL.finditer("\n".join(body)) if not call.group(1).endswith("_swiginit")]
    if not forms or not calls:
        return None
    wrapper, passes_self = calls[-1].group(1), calls[-1].group(2) is not None
    called = "Method" if passes_self and name != "__init__" else "Function"
    shown = name if owner is None else owner if name == "__init__" else f"{owner}.{name}"
    return wrapper, (shown, called, forms)


def argument_forms(module_text):
    """{wrapper: (shown, called, forms)} for every wrapper a function of the
    shadow module calls: the name scripts call it by ("Burstmill.ServerAdd",
    "TechnicalError" for a constructor, "Int64Pair.first" for an attribute),
    how the wrapper's arguments line up with the forms ("Method": the object
    first, as `self`; "Function": no object, also for a constructor, whose
    forms show a `self` the wrapper does not take; "Attribute": the object,
    then the value), and the signature lines help() shows. A wrapper two
    functions call (a static method and its module-level twin) keeps the first."""
    found = {}
    owner = None
    function = None  # (name, owner, indentation, body lines)

    def close():
        if function is not None:
            entry = _function_forms(function[0], function[1], function[3])
            if entry and entry[0] not in found:
                found[entry[0]] = entry[1]

    for line in module_text.split("\n"):
        if not line.strip():
            continue
        indentation = len(line) - len(line.lstrip())
        if function is not None and indentation > function[2]:
            function[3].append(line)
            continue
        close()
        function = None
        if indentation == 0:
            declared = re.match(r"^class (\w+)\b", line)
            owner = declared.group(1) if declared else None
        defined = re.match(r"^(\s*)def (\w+)\(", line)
        if defined and (indentation == 0 or owner is not None):
            function = (defined.group(2), owner if indentation else None, indentation, [])
            continue
        attribute = _ATTRIBUTE.match(line)
        if attribute and owner is not None and attribute.group(3) not in found:
            name = attribute.group(2)
            found[attribute.group(3)] = (f"{owner}.{name}", "Attribute",
                                         [f"{name}(self, {name}: {python_type(attribute.group(4))})"])
    close()
    return found


def argument_forms_table(module_text):
    """The C++ rows of argument_forms, sorted by wrapper (the order the module
    looks them up in): `{"wrapper", "shown", Called::called, "forms"},`."""
    lines = ["// Generated by python/docstrings.py from the shadow module's signatures; do not edit."]
    for wrapper, (shown, called, forms) in sorted(argument_forms(module_text).items()):
        lines.append(f"{{{quoted(wrapper)}, {quoted(shown)}, Called::{called}, {quoted(chr(10).join(forms))}}},")
    return "\n".join(lines) + "\n"


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'
