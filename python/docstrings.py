"""Writes the module's docstrings from the API headers: one source for what a
method does, its units and its errors.

Usage: docstrings.py OUTPUT.i HEADER...

Each public method's docstring is its header comment: the `//` lines right
above its declaration, or above the group of declarations it stands in (one
comment over a getter and its setter). A method without one (or whose comment
is its base's) gets the base class's comment, else a line read from its name
(`InterFrameGapGet`: "Returns the inter frame gap."). A unit the comment does
not state is added from the name (times in nanoseconds, sizes in bytes, rates
in bits per second), and every method of an API object says what it raises.
The result is a SWIG interface file of `%feature("docstring")` lines, one per
class and method, inherited methods included (the interface files declare some
on the class that publishes them rather than on the base that declares them).
"""

import re
import sys
from pathlib import Path

_CLASS = re.compile(r"^\s*(?:template\s*<.*>\s*)?(class|struct)\s+(?:\w+\s+)?(\w+)\b([^;]*)$")
_ACCESS = re.compile(r"^\s*(public|protected|private)\s*:\s*$")
_METHOD = re.compile(r"(?:^|[\s*&>:])(~?[A-Za-z_]\w*)\s*\(")
_NOT_METHOD = re.compile(r"^\s*(?:using|friend|typedef|enum|static_assert|return|#|class\b|struct\b)")
_KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "decltype", "static_cast", "noexcept",
             "alignas", "operator", "explicit", "override", "const", "template"}
# Value types: plain values, never gone, never sent anywhere; and the registry
# of live objects, which lives as long as the process and sends nothing.
VALUE_CLASSES = {"DataSize", "Duration", "DataRate", "LeakChecker"}

RAISES = ("Raises ReferenceError once the object is destroyed, the server's errors as API exceptions "
          "(BurstmillAPIException), BurstmillServerUnreachable once the connection is lost.")

# (words of a method's name, unit), first match wins; a name's words are matched
# whole, so "Gap" does not match "SequenceNumberGap" counts (see _COUNTS).
_COUNTS = re.compile(r"(Number|Count|Counts|Retries|Index|Id|ID|Format|Type|Status|Enabled|Unit)$")
_TIME_WORDS = re.compile(r"(Timestamp|TimeStamp|Time|Timeout|Gap|Wait|Interval|Duration|Latency|Jitter|Delay|"
                         r"Lifetime)(?![a-z])")
_SIZE_WORDS = re.compile(r"(Size|size|Length|Bytes|MDL)(?![a-z])")
# Argument names that carry their unit (`gapNs`, `minimumNs`, `bytes`, `sizeBytes`).
_TIME_ARGUMENT = re.compile(r"\b\w*Ns\b|\bnanoseconds\b")
_SIZE_ARGUMENT = re.compile(r"\bbytes\b|\b\w+Bytes\b")
_RATE_WORDS = re.compile(r"(BitRate|Speed|Rate)(?![a-z])")
_STATED_UNIT = re.compile(r"nanosecond|microsecond|millisecond|\bseconds?\b|\bbytes?\b|bits? per second|"
                          r"frames? per second|\bns\b|\bms\b|Mbit|kbit|\bbps\b", re.I)
# The unit a comment states, as an argument name unit_line reads.
_UNIT_WORDS = [(r"nanosecond", "nanoseconds"), (r"\bbytes\b", "bytes")]
_NUMERIC = re.compile(r"\b(long|int|double|float|unsigned|int\d+_t|uint\d+_t|size_t)\b")


def _words(name):
    return re.findall(r"[A-Z]+(?=[A-Z][a-z]|\d|$)|[A-Z]?[a-z]+|\d+|[A-Z]+", name)


def _readable(name):
    words = _words(name)
    return " ".join(word if word.isupper() and len(word) > 1 else word.lower() for word in words)


def summary_from_name(name):
    """One line saying what a method does, read from its name."""
    for suffix, template in (("Get", "Returns the {}."), ("Set", "Sets the {}."),
                             ("Add", "Creates a {} held by this object and returns it."),
                             ("Create", "Creates a {} and returns it."),
                             ("Remove", "Destroys the given {}."), ("Destroy", "Destroys the given {}."),
                             ("Clear", "Clears the {}."), ("Async", "Sends the {} request without waiting; "
                                                                   "the next blocking call collects its reply.")):
        if name.endswith(suffix) and len(name) > len(suffix):
            return template.format(_readable(name[:-len(suffix)]))
    if name.startswith(("Is", "Has")) and len(name) > 3 and name[2 if name.startswith("Is") else 3].isupper():
        return f"Whether {_readable(name)}."
    if name == "Refresh":
        return "Fetches the object's current values from the server."
    text = _readable(name)
    return text[:1].upper() + text[1:] + "."


def unit_line(name, declaration):
    """The unit of a method's numeric argument or result, from its name; None if none applies."""
    if not _NUMERIC.search(declaration):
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


def _strip_comment(line):
    return re.sub(r"^\s*//+ ?", "", line.rstrip())


def _is_comment(line):
    return line.lstrip().startswith("//")


def _stem(name):
    return re.sub(r"(Get|Set)$", "", name)


def _shares_comment(first, name, comment):
    """Whether a comment over the declaration of `first` speaks for `name`
    declared below it in one group: a getter and its setter, a run of getters
    or of setters under a general comment ("From the cache, nanoseconds since
    the epoch." over four getters), or a group of actions ("Start" and "Stop");
    not a comment naming the first one's command ("Sends \"Stream.SetX\"")
    over the next setting."""
    if _stem(first) == _stem(name):
        return True
    if '"' in comment:
        return False
    if first[-3:] == name[-3:] and first[-3:] in ("Get", "Set"):
        return True
    return _stem(first) == first and _stem(name) == name


def _comment_above(lines, index, name):
    """The `//` block above line `index`, or above the group of declarations it
    closes when that comment speaks for `name` too."""
    j = index - 1
    first = None
    while j >= 0:
        text = lines[j].strip()
        if not text or _ACCESS.match(lines[j]) or text.endswith(("{", "}", "};")) or text.startswith("#"):
            return []
        if _is_comment(lines[j]):
            break
        declared = _METHOD.search(re.sub(r"//.*", "", lines[j]))
        if declared:
            first = declared.group(1)
        j -= 1
    block = []
    while j >= 0 and _is_comment(lines[j]):
        block.append(_strip_comment(lines[j]))
        j -= 1
    if first is not None and not _shares_comment(first, name, " ".join(block)):
        return []
    return list(reversed(block))


def _paragraphs(block):
    text = "\n".join(block).strip()
    return re.sub(r"(?<!\n)\n(?!\n)", " ", text)


class HeaderClass:
    def __init__(self, name, bases):
        self.name, self.bases = name, bases
        self.methods = {}  # name -> [(comment text or "", declaration)]


def _bases(head):
    """The names a class head derives from: each base's own name first, then the
    names among its template arguments (`CountersFromMap<ResultLatency, Map>`
    passes ResultLatency's methods on); names no header declares are ignored."""
    if ":" not in head:
        return []
    found = []
    for word in re.findall(r"\w+", head.split(":", 1)[1]):
        if word not in ("public", "protected", "private", "virtual", "typename") and word not in found:
            found.append(word)
    return found


def read_header(path, classes):
    lines = Path(path).read_text().splitlines()
    depth = 0
    stack = []  # [HeaderClass, body depth, access]
    pending_class = None
    statement_open = False
    for index, line in enumerate(lines):
        code = re.sub(r"//.*", "", line)
        code = re.sub(r'"(?:\\.|[^"\\])*"', '""', code)
        if pending_class is not None:
            pending_class[1] += " " + code
        else:
            match = _CLASS.match(code)
            if match and "(" not in code and (not stack or depth == stack[-1][1]):
                pending_class = [match.group(2), code]
        if stack and pending_class is None and depth == stack[-1][1]:
            access = _ACCESS.match(code)
            if access:
                stack[-1][2] = access.group(1)
            elif code.strip() and not statement_open and stack[-1][2] == "public" and not _NOT_METHOD.match(code):
                method = _METHOD.search(code)
                name = method.group(1) if method else None
                if name and not name.startswith("~") and name not in _KEYWORDS and name != stack[-1][0].name \
                        and "operator" not in code and not re.fullmatch(r"[A-Z0-9_]+", name) \
                        and "=" not in code[:method.start(1)]:
                    entry = stack[-1][0].methods.setdefault(name, [])
                    entry.append((_paragraphs(_comment_above(lines, index, name)), code.strip()))
            if code.strip() and not code.lstrip().startswith("#"):
                statement_open = not code.rstrip().endswith((";", "{", "}", ":")) or code.rstrip().endswith("::")
        for char in code:
            if char == "{":
                depth += 1
                if pending_class is not None:
                    name, head = pending_class
                    declared = HeaderClass(name, _bases(head.split("{", 1)[0]))
                    classes.setdefault(name, declared)
                    kind = "struct" if re.match(r"^\s*(?:template\s*<.*>\s*)?struct\b", head) else "class"
                    stack.append([declared, depth, "public" if kind == "struct" else "private"])
                    pending_class = None
                    statement_open = False
            elif char == "}":
                if stack and depth == stack[-1][1]:
                    stack.pop()
                depth -= 1
        if pending_class is not None and code.rstrip().endswith(";"):
            pending_class = None  # a forward declaration


def _compose(name, method, comments, declarations, value_class):
    parts = [" ".join(comments[:2])] if comments else [summary_from_name(method)]
    unit = None if _STATED_UNIT.search(parts[0]) else unit_line(method, declarations)
    if unit:
        parts.append(unit)
    if not value_class:
        parts.append(RAISES)
    return "\n\n".join(parts)


def method_docs(classes):
    """{(class, method): docstring} for every class and the methods it declares
    or inherits; {method: docstring} for methods of any class, the fallback for
    a class that gets a method through a base the headers name only by alias
    (`CounterGetters<Interface, Map>::type`)."""

    def lineage(name, seen):
        declared = classes.get(name)
        if declared is None or name in seen:
            return
        seen.add(name)
        yield declared
        for base in declared.bases:
            yield from lineage(base, seen)

    implementers = {}
    for declared in classes.values():
        for base in declared.bases:
            implementers.setdefault(base, []).append(declared)

    docs = {}
    for name in classes:
        chain = list(lineage(name, set()))
        methods = list(dict.fromkeys(method for declared in chain for method in declared.methods))
        for method in methods:
            entries = [entry for declared in chain for entry in declared.methods.get(method, [])]
            comments = list(dict.fromkeys(comment for comment, _ in entries if comment))
            if not comments:
                # The chain reaches the interface declaring the method, but not its
                # implementation, through a base the headers name only by alias
                # (`CounterGetters<Interface, Map>::type`): that holds the comment.
                helpers = [more for declared in chain if method in declared.methods
                           for more in implementers.get(declared.name, []) if more not in chain]
                comments = list(dict.fromkeys(comment for declared in helpers
                                              for comment, _ in declared.methods.get(method, []) if comment))
            # A getter's unit is its setter's (whose argument may name it), and the other way round.
            twin = _stem(method) + ("Set" if method.endswith("Get") else "Get")
            if twin != method:
                entries = entries + [entry for declared in chain for entry in declared.methods.get(twin, [])]
            declarations = " ".join(declaration for _, declaration in entries)
            docs[(name, method)] = _compose(name, method, comments, declarations, name in VALUE_CLASSES)

    fallback = {}
    by_method = {}
    for declared in classes.values():
        if declared.name in VALUE_CLASSES:
            continue
        for method, entries in declared.methods.items():
            by_method.setdefault(method, []).extend(entries)
    for method, entries in by_method.items():
        if not method[:1].isupper():
            continue  # lower-case names are the standard containers' too
        comments = list(dict.fromkeys(comment for comment, _ in entries if comment))
        declarations = " ".join(declaration for _, declaration in entries)
        # A comment is taken only where every class that comments the method
        # agrees; else the unit they agree on, if any.
        if len(comments) != 1:
            units = {unit for comment in comments for word, unit in _UNIT_WORDS if re.search(word, comment, re.I)}
            if len(units) == 1:
                declarations += " " + units.pop()
            comments = []
        fallback[method] = _compose(None, method, comments, declarations, False)
    return docs, fallback


def _quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def main(output, headers):
    classes = {}
    for header in sorted(headers):
        read_header(header, classes)
    lines = ["// Generated by python/docstrings.py from the API headers; do not edit.", ""]
    docs, fallback = method_docs(classes)
    # Unqualified first: SWIG prefers a class's own feature to a name's.
    for method, text in sorted(fallback.items()):
        lines.append(f"%feature(\"docstring\") {method} {_quoted(text)};")
    for (name, method), text in sorted(docs.items()):
        lines.append(f"%feature(\"docstring\") API::{name}::{method} {_quoted(text)};")
    content = "\n".join(lines) + "\n"
    path = Path(output)
    if not path.exists() or path.read_text() != content:
        path.write_text(content)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
