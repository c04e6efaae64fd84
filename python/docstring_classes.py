"""What help() shows of a class: what it is and what a script does with it.

A class's text is the first paragraph of the comment that heads it in its
header (docstring_comments.heading_comment); the paragraphs after it are for
readers of the headers (ownership, threads, the commands it sends). An error
class of the exception table (api/core/PublicExceptions.h) takes the comment
above its row: what went wrong, and where a script meets it. The lists and maps
take theirs from one table (docstring_lists).

The build refuses a published class without a text, with one that only
restates its name, or with one naming what a script cannot look up
(docstring_names.foreign_names), naming the header, line and class.
"""

from dataclasses import dataclass
from pathlib import Path

from docstring_comments import first_paragraph, heading_comment
from docstring_errors import ErrorClasses, python_errors
from docstring_names import FOREIGN_NAMES_REASON, foreign_names, known_names
from docstring_quality import restates_name

# The classes the module publishes under another name (python/core/exceptions.i).
PUBLISHED_AS = {"Exception": "BurstmillAPIException"}


@dataclass
class ClassText:
    name: str  # in namespace API: "Exception"
    shown: str  # as scripts know it: "BurstmillAPIException"
    text: str  # "" when no comment heads it
    path: Path
    line: int  # of the comment's first line, else of the declaration


def class_texts(classes, errors=None):
    """{name in namespace API: ClassText} of every class the headers declare
    there (not a template, not nested) and every error class of the tables."""
    errors = errors or ErrorClasses()
    texts = {}
    for declared in classes:
        if declared.nested or declared.namespace != "API" or declared.is_template or declared.kind != "class" \
                or declared.specialisation is not None or declared.name in texts:
            continue
        comment, line = heading_comment(declared)
        texts[declared.name] = ClassText(declared.name, PUBLISHED_AS.get(declared.name, declared.name),
                                         python_errors(first_paragraph(comment), errors), declared.path,
                                         line or declared.line)
    for name, (path, line, comment) in errors.comments.items():
        texts[name] = ClassText(name, name, python_errors(first_paragraph(comment), errors), path, line)
    return texts


def class_problems(classes, surface, errors=None):
    """One line per class the surface publishes whose text is missing, only
    restates its name (words of the name and filler: "The stream."), or names
    what a script cannot look up: `path:line: Class: why`."""
    errors = errors or ErrorClasses()
    known = known_names(classes, surface, errors)
    by_shown = {one.shown: one for one in class_texts(classes, errors).values()}
    problems = []
    for name in sorted(surface.classes):
        one = by_shown.get(name)
        if one is None:
            continue  # none of the headers': the module's own classes are checked on the module
        why = None
        if not one.text:
            why = "no comment heads it; write what it is and what a script does with it"
        elif restates_name(name, "", one.text):
            why = f"\"{one.text}\" only restates its name; say what it is and what a script does with it"
        else:
            names = foreign_names(one.text, known)
            if names:
                why = f"names {', '.join(names)}, {FOREIGN_NAMES_REASON}"
        if why:
            problems.append(f"{one.path}:{one.line}: {name}: {why}")
    return problems
