"""Writes the module's docstrings from the API headers: one source for what a
method does, its units and its errors.

Usage: docstrings.py [--surface SURFACE.txt] OUTPUT.i HEADER...
       docstrings.py --signatures MODULE.py [FORMS.inc]

The first form writes a SWIG interface file of `%feature("docstring")` lines,
one per class and method (inherited methods included: the interface files
declare some on the class that publishes them rather than on the base that
declares them) and one per constructor. The second rewrites the signature lines
SWIG wrote into the module's shadow file in Python's terms (see
python_signatures), and writes the table from which a wrong argument's error
names the method, the argument and what it takes in the same terms (see
argument_forms).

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

The build refuses a comment that would show a published method's docstring
naming what a script cannot look up (a constant, a class template, a C++
spelling: see foreign_names), or saying it never raises beside what it raises
(name_problems), as it refuses one written for another declaration (check).

The headers are read by tests/python/tools/api_headers.py, the reader the
surface tests use, so that both see the same classes, bases and declarations.
A header where a comment would document a declaration it was not written for
stops the build (see carried_over).
"""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python" / "tools"))
from api_headers import ClassIndex, read_headers  # noqa: E402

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
_MENTIONS_RAISING = re.compile(r"\b(?:[Rr]aises?|[Tt]hrows?)\b")
# A method that sends without waiting and drops what the server answers says
# so: it raises neither the server's errors nor the lost connection's.
_REPORTS_NO_SERVER_ERROR = re.compile(r"\b[Rr]eports no error of the server or (?:of )?the connection\b")
# A claim that a method raises nothing, which the raises list of every API
# object's method (ReferenceError at least) contradicts.
_NEVER_RAISES = re.compile(r"\b(?:never (?:raises|throws)|(?:raises|throws) nothing|does not (?:raise|throw)|"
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

# How the library's own error names reach scripts (python/core/exceptions.i):
# a private class as its public base, a server's error class as the API class
# of the same name, an enumeration value outside its table as ConfigError (an
# API enumeration: the script's value) or TechnicalError (a wire enumeration:
# the server's), other standard errors as ConfigError or TechnicalError.
_EXCEPTION_TABLE = re.compile(r"BURSTMILL_(PRIVATE|PUBLIC)_EXCEPTION\((\w+),\s*(\w+)\)")
_QUALIFIED_ERROR = re.compile(r"\b(?:API::)?(?:PrivateExceptions|Korbalux::Communication)::(\w+)\b(?!::)")
_ENUM_ERROR = re.compile(r"\bInvalidEnumException(?:<((?:[^<>]|<[^<>]*>)*)>)?")
_WIRE_ENUMERATION = re.compile(r"Korbalux|Communication|packet::|Wire|HTTP::")
_STANDARD_ERRORS = {"std::out_of_range": "ConfigError", "std::invalid_argument": "ConfigError",
                    "std::runtime_error": "TechnicalError", "std::logic_error": "TechnicalError",
                    "std::bad_cast": "TechnicalError"}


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


def _paragraphs(lines):
    """A comment's lines as text: the lines of a paragraph joined, an empty
    comment line between paragraphs; an indented line (a table's row) keeps
    its own line and indentation."""
    out = []
    for line in lines:
        if not line.strip():
            out.append("\n\n")
        elif line[:1].isspace() or (out and out[-1].startswith("\n  ")):
            out.append("\n" + line.rstrip() if line[:1].isspace() else "\n" + line.strip())
        else:
            out.append((" " if out and not out[-1].endswith("\n") else "") + line.strip())
    return re.sub(r"\n{3,}", "\n\n", "".join(out)).strip()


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
    return ("Also raises " if _MENTIONS_RAISING.search(comment) else "Raises ") + text + "."


class ErrorClasses:
    """The API's error classes, from the headers' exception tables
    (PublicExceptions.h, PrivateExceptions.h): each one's base, and which are
    private (scripts catch them as their nearest public base)."""

    def __init__(self, headers=()):
        self.bases, self.private = {}, set()
        for header in headers:
            for kind, name, base in _EXCEPTION_TABLE.findall(Path(header).read_text()):
                if name == "Name":
                    continue  # the macro's own definition
                self.bases[name] = base
                if kind == "PRIVATE":
                    self.private.add(name)

    def published(self, name):
        while name in self.private:
            name = self.bases[name]
        return name

    def name_public_classes(self, text):
        """`text` with the class a script catches after each private class it
        names, unless that class stands close by already ("InvalidConfig, nothing
        sent" becomes "InvalidConfig (a ConfigError), nothing sent"; "ConfigError
        (InvalidConfig)" stays)."""
        if not self.private:
            return text
        names = re.compile(r"\b(" + "|".join(sorted(self.private, key=len, reverse=True)) + r")\b")

        def annotated(match):
            public = self.published(match.group(1))
            nearby = text[max(0, match.start() - 30):match.end() + 30]
            if public in nearby:
                return match.group(0)
            article = "an" if public[0] in "AEIOU" else "a"
            return f"{match.group(0)} ({article} {public})"

        return names.sub(annotated, text)


def python_errors(text, errors):
    """`text` with the library's own error names as scripts catch them:
    PrivateExceptions::InvalidConfig, Korbalux::Communication::InvalidConfig
    and InvalidEnumException<LogLevel> are a ConfigError."""

    def qualified(match):
        name = match.group(1)
        return errors.published(name) if name in errors.bases else match.group(0)

    def enumeration(match):
        return "TechnicalError" if match.group(1) and _WIRE_ENUMERATION.search(match.group(1)) else "ConfigError"

    text = _QUALIFIED_ERROR.sub(qualified, text)
    text = _ENUM_ERROR.sub(enumeration, text)
    for name, shown in _STANDARD_ERRORS.items():
        text = text.replace(name, shown)
    # "InvalidConfig, a ConfigError naming the value" has become "ConfigError, a
    # ConfigError ..."; and a script's errors are raised.
    text = re.sub(r"\b(\w+Error), an? \1\b", r"\1", text)
    text = re.sub(r"\b([Tt])hrow(s?)\b", lambda m: ("R" if m.group(1) == "T" else "r") + "aise" + m.group(2), text)
    return errors.name_public_classes(text)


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
            comments = list(dict.fromkeys(_paragraphs(declaration.run.comment) for _, declaration in commented))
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


# ---------------------------------------------------------------------------
# What help() may name: what a script can look up
#
# A docstring speaks to a script's author, who can look up the module's names
# and the method's own parameters, nothing else. A name of the library's inside
# (a class template, a trait, a constant such as `kNewestIntervalRuns`, a C++
# spelling such as `Detail::Owner`) tells them nothing; the text says it in
# words, with the value where a constant was meant.

SURFACE = Path(__file__).resolve().parent.parent / "tests" / "python" / "published_surface.txt"

# What reads as a program's name rather than a word, once the texts in double
# quotes are set aside (the system's own: messages, command and attribute
# names): whatever stands in backticks; a scoped name (`Detail::Owner`, always
# C++'s spelling); a constant (`kMaxTagPosition`); a camel-case name with a
# capital after two small letters (`TcpKept`, `fallbackNs`) or after a small
# letter and digits (`IPv4Address`), which leaves IPv4, PPPoE, WiFi and dBm to
# be words; and a name with an underscore (`no_state`, `FIN_WAIT_1`).
_QUOTED = re.compile(r'"[^"\n]*"')
_BACKTICKED = re.compile(r"`([^`\n]+)`")
_SCOPED = re.compile(r"\b[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)+")
_NAME = re.compile(r"\bk[A-Z]\w*|\b\w*[a-z]{2}[A-Z]\w*|\b\w*[a-z]\d+[A-Z][a-z]\w*|\b[A-Za-z]\w*_\w+")
_WORD = re.compile(r"[A-Za-z_]\w*")


def foreign_names(text, known):
    """The names in `text` a script cannot look up, in order: every scoped
    name, and the other names (see _NAME; in backticks, every word) that
    `known` lacks."""
    text = _QUOTED.sub(" ", text)
    found = [word for quoted in _BACKTICKED.findall(text) for word in _WORD.findall(quoted) if word not in known]
    text = _BACKTICKED.sub(" ", text)
    found += _SCOPED.findall(text)
    found += [name for name in _NAME.findall(_SCOPED.sub(" ", text)) if name not in known]
    return list(dict.fromkeys(found))


class Surface:
    """The published surface (SURFACE): its classes, the methods it lists on
    each, and every name a script can look up there: the classes, methods,
    functions, lists and constants, and an enumeration constant's value also
    without its enumeration (`SYN_RECEIVED` of `TCPConnectionState_SYN_RECEIVED`)."""

    def __init__(self, text):
        self.classes, self.methods, self.names = set(), {}, set()
        section = None
        for line in text.splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                section = line
                continue
            parts = line.split(".")
            self.names.update(parts)
            if section == "[classes]":
                if len(parts) == 1:
                    self.classes.add(line)
                else:
                    self.methods.setdefault(parts[0], set()).add(parts[1])
            words = line.split("_")
            self.names.update("_".join(words[start:]) for start in range(1, len(words)))
            self.names.update("_".join(words[:end]) for end in range(1, len(words)))


def name_problems(classes, surface, errors=None):
    """One line per comment that gives a published method a docstring naming
    what a script cannot look up (foreign_names), or saying it never raises
    beside what it raises: `path:line: Class::Method: why`, the first such
    method in name order, and how many more classes show the same text.

    Published here are the methods the surface lists on the class or on a
    published class it derives from (the module's further methods are checked
    against the module itself by tests/python/test_docstrings.py). A script can
    look up the surface's names, the headers' public methods of its classes,
    Python's own names, the library's error classes (each shown with the class a
    script catches: ErrorClasses.name_public_classes) and the method's
    parameters."""
    import builtins

    index = ClassIndex(classes)
    errors = errors or ErrorClasses()
    # The names the lines added here use (ReferenceError, BurstmillAPIException, ...) are the module's.
    added = " ".join([GONE, SERVER_ERRORS] + list(LOST.values()))
    known = set(surface.names) | set(dir(builtins)) | set(errors.bases) | set(_WORD.findall(added))
    published = {}
    for name in surface.classes:
        declared = index.by_name.get(name)
        if declared is None:
            continue
        known.update(index.methods(declared, lambda _: False))
        lineage = [declared] + list(index.walk(declared, lambda _: False))
        published[name] = set().union(*[surface.methods.get(one.name, set()) for one in lineage])
    shown = {}
    for one in sorted(documented(classes, errors), key=lambda one: (one.owner, one.method)):
        if one.method not in published.get(one.owner, ()):
            continue
        why = []
        names = foreign_names(one.text, known | one.parameters)
        if names:
            why.append(f"names {', '.join(names)}, which scripts cannot look up; say it in words "
                       "(a constant's value, a published name)")
        never = _NEVER_RAISES.search(one.text)
        if never and _MENTIONS_RAISING.search(_NEVER_RAISES.sub(" ", one.text)):
            why.append(f"says \"{never.group(0)}\" beside what it raises; say what it raises, and when")
        for reason in why:
            shown.setdefault((str(one.path), one.line, reason), []).append(f"{one.owner}::{one.method}")
    problems = []
    for (path, line, reason), methods in sorted(shown.items()):
        more = f" (and {len(methods) - 1} more {'class' if len(methods) == 2 else 'classes'})" \
            if len(methods) > 1 else ""
        problems.append(f"{path}:{line}: {methods[0]}{more}: {reason}")
    return problems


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
        lines.append(f"{{{_quoted(wrapper)}, {_quoted(shown)}, Called::{called}, {_quoted(chr(10).join(forms))}}},")
    return "\n".join(lines) + "\n"


def _quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def _write_if_changed(path, content):
    path = Path(path)
    if not path.exists() or path.read_text() != content:
        path.write_text(content)


def main(output, headers, surface_path=SURFACE):
    classes, _ = read_headers(sorted(headers))
    errors = ErrorClasses(headers)
    problems = check(classes)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        print(f"docstrings.py: {len(problems)} declarations would show a comment written for another one",
              file=sys.stderr)
        return 1
    problems = name_problems(classes, Surface(Path(surface_path).read_text()), errors)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        print(f"docstrings.py: {len(problems)} published methods would show a text a script cannot follow",
              file=sys.stderr)
        return 1
    lines = ["// Generated by python/docstrings.py from the API headers; do not edit.", ""]
    for (name, method), text in sorted(method_docs(classes, errors).items()):
        lines.append(f"%feature(\"docstring\") API::{name}::{method} {_quoted(text)};")
    _write_if_changed(output, "\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--signatures":
        module = Path(sys.argv[2])
        shown = python_signatures(module.read_text())
        _write_if_changed(module, shown)
        if len(sys.argv) > 3:
            _write_if_changed(sys.argv[3], argument_forms_table(shown))
        sys.exit(0)
    if sys.argv[1] == "--surface":
        sys.exit(main(sys.argv[3], sys.argv[4:], sys.argv[2]))
    sys.exit(main(sys.argv[1], sys.argv[2:]))
