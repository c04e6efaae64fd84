// What repr() and print() show of the module's objects. SWIG gives every class
// it wraps its own __repr__, bound to the module's _swig_repr when the class is
// made, which shows the C++ pointer (`<burstmill.StringList; proxy of <Swig
// Object of type 'std::vector< std::string > *' at 0x...> >`). Replaced here,
// before the first class: a class with a _shown_as() is shown by it (an API
// object by its class and identity, a value by its amount, an error by its
// message), any other keeps SWIG's text. Lists and maps define their own
// __repr__ (containers.i).

%pythoncode %{
_swig_pointer_repr = _swig_repr


def _swig_repr(self):
    shown_as = getattr(type(self), "_shown_as", None)
    return shown_as(self) if shown_as is not None else _swig_pointer_repr(self)
%}
