"""The classes and enumerations of the API headers, read by regular expressions
over the house style.

No C++ compiler: the headers keep one declaration per statement, comments
start with `//`, and class bodies list their members under `public:`,
`protected:` and `private:`. That is enough to tell, for each class in a
namespace, its template parameters, its bases (with their access) and its
public member functions, and for each enumeration its enumerators and their
values. Function bodies and initialisers are skipped as balanced braces.

What is published is not decided here (see tests/python/test_surface.py);
this module only answers what the headers declare, and how a class's public
methods and bases come through the classes and class templates it derives from.
"""

import bisect
import re
from dataclasses import dataclass, field
from pathlib import Path

_COMMENTS_AND_LITERALS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])\'', re.S)
_PREPROCESSOR = re.compile(r"^[ \t]*#.*?(?<!\\)$", re.M | re.S)
_TOKENS = re.compile(r"[{};]|\b(?:public|protected|private)\s*:(?!:)")
_NAMESPACE = re.compile(r"^(?:inline\s+)?namespace\b\s*([\w:]*)")
_CLASS_HEAD = re.compile(
    r"^(class|struct)\s+(?:alignas\([^)]*\)\s*)?((?:\w+::)*\w+)\s*(<.*>)?\s*(final\b)?\s*(?::(.*))?$", re.S)
_ENUM_HEAD = re.compile(r"^enum\s+(class\s+|struct\s+)?(\w+)?\s*(?::\s*[\w:\s]+)?$")
_INTEGER = re.compile(r"^([-+]?)\s*(0[xX][0-9a-fA-F']+|0[bB][01']+|0[0-7']*|[1-9][0-9']*)[uUlL]*$")
_NOT_A_FUNCTION = re.compile(r"^(?:using|friend|typedef|enum|static_assert|template|class|struct|union)\b")


@dataclass
class Parameter:
    type: str  # as written, without the parameter's name: "const std::string&"
    name: str  # "" when the declaration names none
    has_default: bool


@dataclass
class Signature:
    parameters: list  # [Parameter]
    static: bool
    result: str = ""  # the return type as written ("std::vector<Stream*>"); "" for none


@dataclass
class HeaderEnum:
    name: str  # "" for an unnamed enumeration
    scoped: bool  # `enum class`
    namespace: str  # "API", "API::Detail", ...
    owner: str  # the name of the class it is declared in, "" at namespace level
    access: str  # "public", "protected" or "private" in its class; "public" at namespace level
    path: Path
    # [(name, value)] in declaration order; value None where the header writes
    # something other than a number or an earlier enumerator (and after that)
    enumerators: list = field(default_factory=list)


@dataclass
class Run:
    """Declarations that follow one another with no blank line, no comment and
    no access specifier between them, and the `//` block right above the first."""
    comment: list  # the block's lines without their `//`; [] when none stands there
    first: str = None  # what the first declaration declares (a function's name, a field's, an alias's)
    first_line: int = 0


@dataclass
class Declaration:
    """One declaration of a member function: where it stands and the comment
    above the run of declarations it belongs to."""
    line: int  # 1-based, where the statement begins
    text: str  # the statement, blanks collapsed, without its body
    access: str
    run: Run


@dataclass
class HeaderClass:
    kind: str  # "class" or "struct"
    name: str
    namespace: str  # "API", "API::Detail", ...
    path: Path
    template_parameters: list  # [(name, default or None)]; None for a plain class
    specialisation: list  # the arguments of `template <> struct X<a, b>` (and partial ones); None otherwise
    bases: list = field(default_factory=list)  # [(access, expression)]
    methods: list = field(default_factory=list)  # [(access, name)], in declaration order
    aliases: dict = field(default_factory=dict)  # public `using Name = expression;`
    member_templates: list = field(default_factory=list)  # [(access, name)] of member function templates
    nested: bool = False
    # name -> [Signature] of each declaration of that member function, overloads in declaration order
    signatures: dict = field(default_factory=dict)
    # name -> [Declaration], as `signatures`; constructors under the class's own name
    declarations: dict = field(default_factory=dict)
    constructors: list = field(default_factory=list)  # [(access, Signature)]
    # The `//` block right above the declaration (above its `template <...>`),
    # without the `//`; [] when none stands there. `line`: where the declaration begins.
    comment: list = field(default_factory=list)
    line: int = 0

    @property
    def is_template(self):
        return self.template_parameters is not None

    def public_methods(self):
        return [name for access, name in self.methods if access == "public"]


def _blank(text):
    """As many blanks as `text` has characters, its line breaks kept."""
    return re.sub(r"[^\n]", " ", text)


def _clean(text):
    """The text without comments, literals and preprocessor lines, each character
    at its place (what is removed becomes blanks), so that positions in it are
    positions in the header."""
    text = _COMMENTS_AND_LITERALS.sub(
        lambda m: '""' + _blank(m.group()[2:]) if m.group().startswith('"') else _blank(m.group()), text)
    return _PREPROCESSOR.sub(lambda m: _blank(m.group()), text)


def split_top_level(text, separator=",", angles=True):
    """Splits at `separator` outside (), <> and {} (`a<b, c>, d` gives two parts);
    outside (), {} and [] only without `angles` (for `1 << 3, b`)."""
    opening, closing = ("(<{[", ")>}]") if angles else ("({[", ")}]")
    parts, depth, start = [], 0, 0
    for i, char in enumerate(text):
        if char in opening:
            depth += 1
        elif char in closing:
            depth -= 1
        elif char == separator and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    last = text[start:].strip()
    return parts + [last] if last else parts


def _split_template_prefix(head):
    """(parameters text or None, rest) for a head that may start with template <...>."""
    match = re.match(r"template\s*<", head)
    if not match:
        return None, head
    depth, i = 1, match.end()
    while depth and i < len(head):
        depth += {"<": 1, ">": -1}.get(head[i], 0)
        i += 1
    return head[match.end():i - 1], head[i:].strip()


def _template_parameters(text):
    parameters = []
    for part in split_top_level(text):
        declaration, _, default = part.partition("=")
        name = re.search(r"(\w+)\s*$", declaration.replace("...", ""))
        parameters.append((name.group(1) if name else "", default.strip() or None))
    return parameters


_TYPE_WORDS = {"const", "volatile", "unsigned", "signed", "short", "long", "int", "char", "bool", "double", "float",
               "void", "auto", "typename", "struct", "class", "enum"}


def _parameter(text):
    """`const std::string& name = ""` gives Parameter("const std::string&", "name", True)."""
    parts = split_top_level(text, "=")
    # A brace default (`= {}`) reaches here as a bare `=`: the scanner skips braces.
    declaration, default = parts[0], len(parts) > 1 or text.rstrip().endswith("=")
    named = re.match(r"^(.*?[\w>&*\]])\s*\b(\w+)$", declaration, re.S)
    if named and named.group(1).strip() and named.group(2) not in _TYPE_WORDS \
            and not re.fullmatch(r"const|volatile|(?:const\s+)?(?:unsigned|signed)", named.group(1).strip()):
        return Parameter(" ".join(named.group(1).split()), named.group(2), default)
    return Parameter(" ".join(declaration.split()), "", default)


def _signature(statement, name):
    """The parameters of the member function `name` that `statement` declares."""
    match = re.search(r"(?<![\w~])" + re.escape(name) + r"\s*\(", statement)
    depth, start, i = 1, match.end(), match.end()
    while depth and i < len(statement):
        depth += {"(": 1, ")": -1}.get(statement[i], 0)
        i += 1
    # Unclosed when a brace default ended the statement early (see _parameter).
    inside = statement[start:i - 1 if depth == 0 else i].strip()
    parameters = [] if inside in ("", "void") else [_parameter(part) for part in split_top_level(inside)]
    static = re.match(r"^(?:\[\[[^\]]*\]\]\s*)?(?:inline\s+|constexpr\s+)*static\b", statement) is not None
    result = re.sub(r"^(?:\[\[[^\]]*\]\]\s*)?(?:(?:virtual|static|inline|constexpr|explicit)\s+)*", "",
                    statement[:match.start()]).strip()
    return Signature(parameters, static, result)


def _method_name(statement, class_name):
    """The name a member declaration declares as a function, or None."""
    if _NOT_A_FUNCTION.match(statement) or re.search(r"\boperator\b", statement):
        return None
    if re.search(r"=\s*delete\s*$", statement):
        return None
    depth = 0
    for i, char in enumerate(statement):
        if char == "<":
            depth += 1
        elif char == ">":
            depth -= 1
        elif char == "(" and depth == 0:
            prefix = statement[:i]
            if "=" in prefix:
                return None  # a variable initialised by a call
            name = re.search(r"(~?\w+)\s*$", prefix)
            name = name.group(1) if name else None
            if not name or name in (class_name, "~" + class_name) or re.fullmatch(r"[A-Z0-9_]+", name):
                return None  # constructor, destructor, or a macro
            return name
    return None


_NON_BLANK = re.compile(r"\S")
_DECLARED_NAME = re.compile(r"^using\s+(?:typename\s+)?(?:[\w:<>, ]*::)?(\w+)|(\w+)\s*(?:\[[^\]]*\]\s*)?(?:=.*|\{\})?$",
                            re.S)


def _is_constructor(statement, class_name):
    """Whether a member declaration declares a constructor (not a copy or move one
    that is deleted)."""
    return re.match(r"^(?:\[\[[^\]]*\]\]\s*)?(?:(?:explicit|constexpr|inline)\s+)*" + re.escape(class_name)
                    + r"\s*\(", statement) is not None and not re.search(r"=\s*delete\s*$", statement)


def _enumerators(body):
    """[(name, value)] of an enumeration's body: "A = 2, B, C = A" gives A 2, B 3, C 2."""
    enumerators, known, following = [], {}, 0
    for part in split_top_level(body, angles=False):
        name, _, value = part.partition("=")
        name, value = name.strip(), " ".join(value.split())
        if value:
            number = _INTEGER.match(value)
            if number:
                digits = number.group(2).replace("'", "")
                base = 16 if digits[:2] in ("0x", "0X") else 2 if digits[:2] in ("0b", "0B") else \
                    8 if len(digits) > 1 and digits[0] == "0" else 10
                following = int(digits[2:] if base in (2, 16) else digits, base) * (-1 if number.group(1) == "-" else 1)
            else:
                following = known.get(value)
        enumerators.append((name, following))
        known[name] = following
        following = None if following is None else following + 1
    return enumerators


class _Scanner:
    def __init__(self, raw, path, classes, functions, enums):
        self.raw, self.text = raw, _clean(raw)
        self.path, self.classes, self.functions, self.enums = path, classes, functions, enums
        self.tokens = list(_TOKENS.finditer(self.text))
        self.index = 0
        self.line_starts = [0] + [m.end() for m in re.finditer("\n", raw)]

    def line_of(self, offset):
        return bisect.bisect_right(self.line_starts, offset)

    def comment_above(self, origin, begin):
        """The `//` block on the lines right above the one `begin` stands on,
        after `origin`; [] when a blank or other line comes first."""
        block = []
        for text in reversed(self.raw[origin:begin].split("\n")[1:-1]):
            if not text.strip().startswith("//"):
                break
            block.insert(0, re.sub(r"^\s*//+ ?", "", text.rstrip()))
        return block

    def run_of(self, origin, begin, run, fresh):
        """The run a statement beginning at `begin` belongs to, the previous one
        having ended at `origin`: a new one under the `//` block right above it,
        the previous one when it begins on the next line or the same, else a new
        one without a comment. A comment on the line where the previous statement
        ended is that statement's."""
        lines = self.raw[origin:begin].split("\n")[1:-1]
        block = self.comment_above(origin, begin)
        if block or fresh or lines or run is None:
            return Run(block)
        return run

    def skip_block(self):
        """Skips to after the `}` closing the block whose `{` was just read."""
        depth = 1
        while depth and self.index < len(self.tokens):
            token = self.tokens[self.index].group()
            self.index += 1
            depth += {"{": 1, "}": -1}.get(token, 0)

    def scope(self, namespace, owner=None, access="public"):
        """Reads declarations until the closing brace of the current scope (or the end)."""
        start = self.tokens[self.index - 1].end() if self.index else 0
        statement = ""
        origin, run, fresh = start, None, True

        def declared(text):
            nonlocal run, fresh
            begin = _NON_BLANK.search(self.text, origin)
            if not text.strip() or begin is None:
                return
            run, fresh = self.run_of(origin, begin.start(), run, fresh), False
            self._statement(text, namespace, owner, access, run, self.line_of(begin.start()))

        while self.index < len(self.tokens):
            match = self.tokens[self.index]
            self.index += 1
            if not statement:
                origin = start
            statement += self.text[start:match.start()]
            start = match.end()
            token = match.group()
            if token == "}":
                declared(statement)
                return
            if token not in "{;":
                access = token.split(":")[0].strip()
                statement, fresh = "", True
                continue
            head = " ".join(statement.split())
            if token == ";":
                declared(head)
                statement = ""
                continue
            # An opening brace: a namespace, a class body, or a body/initialiser to skip.
            namespace_match = _NAMESPACE.match(head)
            enum_match = _ENUM_HEAD.match(head)
            template_text, rest = _split_template_prefix(head)
            class_match = _CLASS_HEAD.match(rest)
            if enum_match:
                body_start = match.end()
                self.skip_block()
                self.enums.append(HeaderEnum(
                    name=enum_match.group(2) or "", scoped=enum_match.group(1) is not None, namespace=namespace,
                    owner=owner.name if owner else "", access=access if owner else "public", path=self.path,
                    enumerators=_enumerators(self.text[body_start:self.tokens[self.index - 1].start()])))
                statement, fresh = "", True
            elif namespace_match and owner is None:
                inner = namespace_match.group(1)
                self.scope(f"{namespace}::{inner}".strip(":") if inner else namespace)
                statement, fresh = "", True
            elif class_match:
                begin = _NON_BLANK.search(self.text, origin).start()
                self._class(namespace, owner, template_text, class_match, self.comment_above(origin, begin),
                            self.line_of(begin))
                statement, fresh = "", True
            else:
                self.skip_block()
                following = self.text[self.tokens[self.index - 1].end():].lstrip()[:1]
                if following in (";", ","):
                    statement += "{}"  # a brace initialiser: the statement goes on
                else:
                    declared(head)
                    statement = ""
            start = self.tokens[self.index - 1].end()

    def _class(self, namespace, owner, template_text, match, comment, line):
        kind, name, specialisation, _, bases = match.groups()
        declared = HeaderClass(
            kind=kind,
            name=name.split("::")[-1],
            namespace=namespace,
            path=self.path,
            template_parameters=_template_parameters(template_text) if template_text is not None else None,
            specialisation=split_top_level(specialisation[1:-1]) if specialisation else None,
            nested=owner is not None or "::" in name,  # `struct Outer::Impl {` is nested too
            comment=comment,
            line=line,
        )
        for base in split_top_level(bases or ""):
            words = base.split()
            access = next((word for word in words if word in ("public", "protected", "private")),
                          "public" if kind == "struct" else "private")
            expression = " ".join(word for word in words if word not in ("public", "protected", "private", "virtual"))
            declared.bases.append((access, expression))
        self.classes.append(declared)
        self.scope(namespace, declared, "public" if kind == "struct" else "private")

    def _statement(self, statement, namespace, owner, access, run, line):
        statement = " ".join(statement.split())
        template, statement = _split_template_prefix(statement)
        alias = re.match(r"^using\s+(\w+)\s*=\s*(.*)$", statement, re.S)
        if alias and owner is not None and access == "public":
            owner.aliases[alias.group(1)] = alias.group(2)
        name = _method_name(statement, owner.name if owner else "")
        constructor = owner is not None and template is None and _is_constructor(statement, owner.name)
        if run.first is None:
            other = _DECLARED_NAME.search(statement)
            declared = other and (other.group(1) or other.group(2))
            run.first = name or (owner.name if constructor else "") or declared or ""
            run.first_line = line
        if constructor:
            owner.constructors.append((access, _signature(statement, owner.name)))
            owner.declarations.setdefault(owner.name, []).append(Declaration(line, statement, access, run))
        if not name:
            return
        if owner is None:
            if re.search(r"::\s*" + name + r"\s*\(", statement) or name == "decltype":
                return  # an out-of-line member definition, or a trailing return type
            self.functions.setdefault(namespace, set()).add(name)
        elif template is None:
            owner.methods.append((access, name))
            owner.signatures.setdefault(name, []).append(_signature(statement, name))
            owner.declarations.setdefault(name, []).append(Declaration(line, statement, access, run))
        else:  # a member function template: no function the module can wrap as it stands
            owner.member_templates.append((access, name))


def read_declarations(paths):
    """(classes, functions, enums): every class and class template the headers
    declare, in file order, {namespace: set of free function names}, and every
    enumeration (HeaderEnum), in file order."""
    classes, functions, enums = [], {}, []
    for path in paths:
        scanner = _Scanner(Path(path).read_text(), Path(path), classes, functions, enums)
        scanner.scope("")
    return classes, functions, enums


def read_headers(paths):
    """(classes, functions) of read_declarations."""
    classes, functions, _ = read_declarations(paths)
    return classes, functions


class ClassIndex:
    """The classes of some headers by name, and what a class gets from its bases."""

    def __init__(self, classes):
        self.classes = classes
        self.by_name, self.specialisations = {}, {}
        for declared in classes:
            if declared.nested:
                continue
            if declared.specialisation is not None:
                self.specialisations.setdefault(declared.name, []).append(declared)
            else:
                self.by_name.setdefault(declared.name, declared)

    @staticmethod
    def _head(expression):
        """("Name", [arguments], "::member" or None) of `ns::Name<a, b>` or `Name<a, b>::type`."""
        match = re.match(r"^(?:typename\s+)?((?:\w+::)*\w+)\s*(?:<(.*)>)?\s*(::\s*\w+)?$", expression, re.S)
        if not match:
            return None, [], None
        return match.group(1).split("::")[-1], split_top_level(match.group(2) or ""), match.group(3)

    def _substitute(self, expression, mapping):
        for parameter, argument in mapping.items():
            expression = re.sub(rf"\b{re.escape(parameter)}\b", argument, expression)
        return expression

    def _resolve(self, expression):
        """The class a base expression stands for, with its parameter mapping, or (None, {})."""
        name, arguments, member = self._head(expression)
        declared = self.by_name.get(name)
        if declared is None:
            return None, {}
        mapping = {}
        for position, (parameter, default) in enumerate(declared.template_parameters or []):
            value = arguments[position] if position < len(arguments) else default
            if parameter and value is not None:
                mapping[parameter] = self._substitute(value, mapping)
        if member is None:
            return declared, mapping
        # `Getters<A, B>::type`: the alias of the specialisation for <A, B>, else
        # of the primary template. An argument the headers cannot spell out
        # (a decltype) fits any specialisation.
        member = member.lstrip(":").strip()
        arguments = [" ".join(argument.split()) for argument in arguments]
        for special in self.specialisations.get(name, []):
            wanted = [" ".join(argument.split()) for argument in special.specialisation]
            if len(wanted) == len(arguments) and all(
                    mine == theirs or mine.startswith("decltype") for mine, theirs in zip(arguments, wanted)):
                if member in special.aliases:
                    return self._resolve(special.aliases[member])
        if member in declared.aliases:
            return self._resolve(self._substitute(declared.aliases[member], mapping))
        return None, {}

    def walk(self, declared, stop, mapping=None, seen=None):
        """Yields the classes `declared` derives from publicly, transitively, not
        descending below a class for which stop(class) is true. Template
        arguments are carried through: `Snapshot<Self, Cmd, ResultCounters>`
        leads to ResultCounters when the template derives from its Interface."""
        seen = set() if seen is None else seen
        for access, expression in declared.bases:
            if access != "public":
                continue
            base, base_mapping = self._resolve(self._substitute(expression, mapping or {}))
            if base is None or base.name in seen:
                continue
            seen.add(base.name)
            yield base
            if not stop(base):
                yield from self.walk(base, stop, base_mapping, seen)

    def methods(self, declared, stop):
        """The public methods of `declared` and of the bases it reaches before a stop class."""
        names = list(declared.public_methods())
        for base in self.walk(declared, stop):
            if not stop(base):
                names += base.public_methods()
        return list(dict.fromkeys(names))

    def nearest(self, declared, stop, mapping=None):
        """The first classes for which stop(class) is true on each public base path."""
        found = []
        for access, expression in declared.bases:
            if access != "public":
                continue
            base, base_mapping = self._resolve(self._substitute(expression, mapping or {}))
            if base is None:
                continue
            if stop(base):
                found.append(base)
            else:
                found += [more for more in self.nearest(base, stop, base_mapping) if more not in found]
        return found
