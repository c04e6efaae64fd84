"""What help() shows of a method: the header comment that speaks for its
declaration, its unit and what it raises.

A method's docstring is the `//` comment that speaks for its declaration (the
block right above the run of declarations it stands in; see carried_over),
else the comment of the same method in the nearest public base that has one,
the library's error names turned into those scripts catch (python_errors).
Then come the unit, where the comment states none and the name tells it
(times in nanoseconds, sizes in bytes, rates in bits per second), and what it
raises: every method of an API object raises ReferenceError once the object is
gone, and a method that may send a request the server's errors and the lost
connection's. A method sends nothing when its comment says so ("Sends nothing."
or "...; no request.", a sentence or a clause of its own; "the getter sends
nothing" for the getter of a shared comment), or when its class is a value.
One that sends without waiting for an answer raises neither of the two where
its comment says it "reports no error of the server or the connection".

A header where a comment would document a declaration it was not written for
stops the build (check, carried_over).
"""

import re

from api_headers import ClassIndex
from docstring_comments import paragraphs
from docstring_errors import ErrorClasses, python_errors

# Value types: plain values, never gone, never sent anywhere (the errors
# included: a script holds its own copy); and the registry of live objects,
# which lives as long as the process and sends nothing.
VALUE_CLASSES = {"DataSize", "Duration", "DataRate", "LeakChecker", "Exception"}

# What a method of an API object raises besides what its comment says. The
# connection is the object's server's, or its Hubstead's for a Roamling's
# objects (a Hubstead reports its loss as HubsteadUnreachable).
GONE = "ReferenceError once the object is destroyed"
SERVER_ERRORS = "the server's errors as API exceptions (BurstmillAPIException)"
LOST = {"server": "BurstmillServerUnreachable once the connection is lost",
        "hubstead": "HubsteadUnreachable once the connection is lost",
        "either": "BurstmillServerUnreachable once the connection is lost "
                  "(HubsteadUnreachable for a Roamling's objects)"}

# A comment saying that the method sends nothing: "Sends nothing" or "no
# request" as a sentence or a clause of its own ("...; no request.", "Sends
# nothing."). Not a condition ("Adding while one is held throws and sends
# nothing", "An empty list sends nothing") nor another subject's ("Sends
# nothing when destroyed").
_SENDS_NOTHING = re.compile(r"(?:^|[.;:]\s+)(?:[Ss]ends nothing|[Nn]o request)(?=\s*(?:[.;]|$))")
# The same said of the getters alone, in a comment a setter shares.
_GETTER_SENDS_NOTHING = re.compile(r"\b[Gg]etters? sends? nothing")
MENTIONS_RAISING = re.compile(r"\b(?:[Rr]aises?|[Tt]hrows?)\b")
# A method that sends without waiting and drops what the server answers says
# so: it raises neither the server's errors nor the lost connection's.
_REPORTS_NO_SERVER_ERROR = re.compile(r"\b[Rr]eports no error of the server or (?:of )?the connection\b")
# A claim that a method raises nothing, which the raises list of every API
# object's method (ReferenceError at least) contradicts.
NEVER_RAISES = re.compile(r"\b(?:never (?:raises|throws)|(?:raises|throws) nothing|does not (?:raise|throw)|"
                           r"cannot (?:raise|throw))\b", re.I)

_COUNTS = re.compile(r"(Number|Count|Counts|Retries|Index|Id|ID|Format|Type|Status|Enabled|Unit|ListLength|"
                     r"BufferLength|CumulativeLength|IntervalLength|MembersLength)$")
_TIME_WORDS = re.compile(r"(Timestamp|TimeStamp|Time|Timeout|Gap|Wait|Interval|Duration|Latency|Jitter|Delay|"
                         r"Lifetime)(?![a-z])")
_SIZE_WORDS = re.compile(r"(Size|size|Length|Bytes|MDL)(?![a-z])")
# Argument names that carry their unit (`gapNs`, `minimumNs`, `bytes`, `sizeBytes`).
_TIME_ARGUMENT = re.compile(r"\b\w*Ns\b|\bnanoseconds\b")
_SIZE_ARGUMENT = re.compile(r"\bbytes\b|\b\w+Bytes\b")
_RATE_WORDS = re.compile(r"(BitRate|Speed|Rate)(?![a-z])")
# A unit or a count the comment states: the name's unit is then not added.
_STATED_UNIT = re.compile(r"nanosecond|microsecond|millisecond|\bseconds?\b|\bbytes?\b|bits? per second|"
                          r"frames? per second|\bns\b|\bms\b|Mbit|kbit|\bbps\b|\bHz\b|per cent|percent|"
                          r"\bnumber of\b|\bhow many\b|\bcount of\b", re.I)
_NUMERIC = re.compile(r"\b(long|int|double|float|unsigned|int\d+_t|uint\d+_t|size_t)\b")

def words(name):
    """The words of a name: `RxTimestampLastGet` gives Rx, Timestamp, Last, Get."""
    return re.findall(r"[A-Z]+(?=[A-Z][a-z]|\d|$)|[A-Z]?[a-z]+|\d+|[A-Z]+", name)


def setting_of(name):
    """The setting a getter, setter or switch stands for: `RequestPageSet`,
    `RequestPageGet`, `IsL3AutoChecksumEnabled`, `L3AutoChecksumEnable` and
    `SetL3AutoChecksum` give RequestPage, RequestPage, L3AutoChecksum (three
    times); any other name is its own."""
    stem = re.sub(r"^(?:Is|Set|Get)(?=[A-Z])", "", name)
    stem = re.sub(r"(?:Get|Set|Enable|Enabled|Disable|IsEnabled)$", "", stem)
    return stem or name


def _stem(word):
    """A word without its inflection, for comparing: `received` and `receives` give `receiv`."""
    word = word.lower()
    for ending in ("ies", "ing", "ed", "es", "s", "e"):
        if word.endswith(ending) and len(word) - len(ending) >= 3:
            return word[:-len(ending)]
    return word


# Words a name abbreviates, as comments write them out.
_SPELLED_OUT = {"rx": ["receive", "received", "reception", "inbound"],
                "tx": ["sent", "send", "transmit", "transmitted", "outbound"],
                "min": ["minimum"], "max": ["maximum"], "avg": ["average"], "ns": ["nanoseconds"],
                "minimum": ["smallest", "least", "lowest", "shortest"],
                "maximum": ["largest", "greatest", "highest", "longest"],
                "async": ["asynchronous", "without waiting"], "ttl": ["time to live"], "mdl": ["frame length"],
                "id": ["identifier"], "addr": ["address"]}
# Name words that tell nothing apart.
_PLAIN_WORDS = {"get", "set", "is", "by", "of", "to", "for", "the", "a", "an", "and", "or", "add", "enable",
                "enabled"}


def _said(comment):
    """The stems of a comment's words (camel-case names split), and its text in
    lower case, for the forms of more than one word."""
    tokens = [part for token in re.findall(r"[A-Za-z]+|\d+", comment) for part in (words(token) or [token])]
    return {_stem(token) for token in tokens}, comment.lower()


def _mentions(said, word):
    stems, text = said
    forms = [word] + _SPELLED_OUT.get(word.lower(), [])
    return any(_stem(form) in stems if " " not in form else form in text for form in forms)


# A verb whose subject is the call: opening a sentence or a clause, or after
# "then" ("Sends the method's name", "...; then sends the start type").
_ACTION = re.compile(r"(?:^|[.;:]\s+|\bthen\s+)(?P<verb>[Ss]ends(?! nothing)|[Mm]akes|[Cc]reates|[Dd]estroys)\b")


def carried_over(name, declaration):
    """Why the comment above the run `declaration` stands in is not meant for
    `name`, or None when it is.

    A `//` block speaks for the declarations right below it, with no blank
    line, comment or access specifier between them (api_headers.Run). It
    documents the first of them; a later one shares it only when it is
      1. an overload of the first, or
      2. another side of the same setting (`XSet`, `XGet`, `IsXEnabled`, ...;
         see setting_of), and the block does not say what one call does
         ("sends", "makes", "creates", "destroys": a getter does none of it), or
      3. named in the block: each word of its name that the first one's name
         lacks (Get, Set and the like aside) stands in the block, written out
         where the name abbreviates it (Rx: received, Tx: sent, ...).
    Otherwise the block was written for another declaration and would be
    carried over: a getter that has no comment of its own under its setter's,
    or a declaration added under a block written for its neighbour."""
    run = declaration.run
    if not run.comment or run.first == name:
        return None
    first = run.first
    comment = " ".join(run.comment)
    if setting_of(first) == setting_of(name):
        action = _ACTION.search(comment)
        if action:
            return (f"the comment over {first} (line {run.first_line}) says what one call does "
                    f"(\"{action.group('verb')}\")")
        return None
    theirs = {word.lower() for word in words(setting_of(first))}
    own = [word for word in words(setting_of(name))
           if word.lower() not in theirs and word.lower() not in _PLAIN_WORDS and len(word) > 1]
    said = _said(comment)
    missing = [word for word in dict.fromkeys(own) if not _mentions(said, word)]
    if missing or not own:
        return (f"the comment over {first} (line {run.first_line}) does not name what sets it apart "
                f"({', '.join(missing) or 'its name is the same words'})")
    return None


def check(classes):
    """One line per declaration that would take a comment not meant for it:
    `path:line: Class::Method: why`."""
    problems = []
    for declared in classes:
        for name, declarations in declared.declarations.items():
            for declaration in declarations:
                if declaration.access != "public":
                    continue
                why = carried_over(name, declaration)
                if why:
                    problems.append(f"{declared.path}:{declaration.line}: {declared.name}::{name}: {why}; "
                                    "give it a comment of its own, or name it in the shared one")
    return problems


def unit_line(name, declaration, comment):
    """The unit of a method's numeric argument or result, from its name, where
    the comment states none; None if none applies."""
    if _STATED_UNIT.search(comment) or not _NUMERIC.search(declaration):
        return None
    stem = re.sub(r"(Get|Set)$", "", name)
    if _TIME_ARGUMENT.search(declaration):
        return "Times in nanoseconds."
    if _SIZE_ARGUMENT.search(declaration):
        return "Sizes in bytes."
    if _COUNTS.search(stem):
        return None
    if _RATE_WORDS.search(stem):
        if "Byte" in stem:
            return "Rates in bytes per second."
        if "Frame" in stem:
            return "Rates in frames per second."
        return "Rates in bits per second."
    if _TIME_WORDS.search(stem):
        return "Times in nanoseconds."
    if _SIZE_WORDS.search(stem):
        return "Sizes in bytes."
    return None


def is_getter(name):
    return name.endswith("Get") or re.match(r"^(?:Is|Has)[A-Z]", name) is not None or name.endswith("IsEnabled")


def sends_request(name, comment):
    """Whether a method may send a request, as far as its comment tells: not
    when it says it sends nothing (a getter: also when it says the getter, or
    getters, send nothing)."""
    if _SENDS_NOTHING.search(comment):
        return False
    return not (is_getter(name) and _GETTER_SENDS_NOTHING.search(comment))


def raises_line(comment, connection, sends, constructor=False):
    """What a method of an API object raises besides what its comment says;
    None when nothing (a constructor that sends nothing). A method that
    reports no error of the server or the connection raises neither."""
    reported = sends and not _REPORTS_NO_SERVER_ERROR.search(comment)
    errors = ([] if constructor else [GONE]) + ([SERVER_ERRORS, LOST[connection]] if reported else [])
    if not errors:
        return None
    text = errors[0] if len(errors) == 1 else ", ".join(errors[:-1]) + " and " + errors[-1]
    return ("Also raises " if MENTIONS_RAISING.search(comment) else "Raises ") + text + "."


def _return_type(declaration, name):
    head = declaration.text.split(name + "(", 1)[0] if name + "(" in declaration.text else ""
    return set(re.findall(r"\b[A-Z]\w*", head))


def _connections(index):
    """{class: "server", "hubstead" or "either"}: the connection a class's objects
    talk through, from its folder. A class outside api/hubstead talks through
    either when a Hubstead's objects return it (their session information,
    stream results), or when it is one of the result classes in api/results,
    which a Roamling's analysers share with a port's through templates whose
    return types the headers do not spell out."""
    hubstead = {one.name for one in index.classes if one.path.parent.name == "hubstead"}
    reached = {one.name for one in index.classes if one.path.parent.name == "results"}
    todo = list(hubstead)
    while todo:
        declared = index.by_name.get(todo.pop())
        if declared is None:
            continue
        for name, declarations in declared.declarations.items():
            for declaration in declarations:
                for returned in _return_type(declaration, name):
                    if returned in index.by_name and returned not in reached and returned not in hubstead:
                        reached.add(returned)
                        todo.append(returned)
    return {one.name: "hubstead" if one.name in hubstead else "either" if one.name in reached else "server"
            for one in index.classes}


# A parameter scripts never pass: the module takes no std::optional (the
# interface files declare such a method without it, as a snapshot's Clear()),
# so it names no unit and no argument a text may name.
_SCRIPTLESS_PARAMETER = re.compile(r"(?:const\s+)?std::optional<[^<>]*>\s*&?\s*\w+(?:\s*=\s*[^,)]*)?")


class Documented:
    """One docstring and where its text comes from: the header and line of the
    declaration whose comment it shows (the method's own where it has none),
    and the parameter names of the method's declarations."""

    def __init__(self, owner, method, text, path, line, parameters):
        self.owner, self.method, self.text = owner, method, text
        self.path, self.line, self.parameters = path, line, parameters


def documented(classes, errors=None):
    """[Documented] for every class and the methods it declares or inherits
    publicly; constructors under the class's own name."""
    index = ClassIndex(classes)
    connections = _connections(index)
    errors = errors or ErrorClasses()
    found = []
    for declared in index.by_name.values():
        if declared.specialisation is not None:
            continue
        chain = [declared] + list(index.walk(declared, lambda _: False))
        names = list(dict.fromkeys(name for one in chain for access, name in one.methods if access == "public"))
        if any(access == "public" for access, _ in declared.constructors):
            names.append(declared.name)
        for name in names:
            owners = [declared] if name == declared.name else chain
            entries = [(one, declaration) for one in owners for declaration in one.declarations.get(name, [])
                       if declaration.access == "public"]
            commented = [(one, declaration) for one, declaration in entries if declaration.run.comment]
            comments = list(dict.fromkeys(paragraphs(declaration.run.comment) for _, declaration in commented))
            # A getter's unit is its setter's (whose argument may name it), and the other way round.
            twins = [declaration.text for one in chain for other, declarations in one.declarations.items()
                     if other != name and setting_of(other) == setting_of(name) for declaration in declarations]
            text = comments[0] if comments else ""
            parts = [python_errors(text, errors)] if text else []
            declared_texts = [_SCRIPTLESS_PARAMETER.sub("", declaration.text) for _, declaration in entries]
            unit = unit_line(name, " ".join(declared_texts + twins), text)
            if unit:
                parts.append(unit)
            if declared.name not in VALUE_CLASSES:
                raises = raises_line(text, connections.get(declared.name, "server"), sends_request(name, text),
                                     constructor=name == declared.name)
                if raises:
                    parts.append(raises)
            origin_class, origin = (commented or entries or [(declared, None)])[0]
            signatures = ([signature for _, signature in declared.constructors] if name == declared.name else
                          [signature for one, _ in entries for signature in one.signatures.get(name, [])])
            parameters = {parameter.name for signature in signatures for parameter in signature.parameters
                          if parameter.name and "std::optional" not in parameter.type}
            found.append(Documented(declared.name, name, "\n\n".join(parts), origin_class.path,
                                    origin.line if origin else 0, parameters))
    return found


def method_docs(classes, errors=None):
    """{(class, method): docstring} for every class and the methods it declares
    or inherits publicly; constructors under the class's own name."""
    return {(one.owner, one.method): one.text for one in documented(classes, errors)}
