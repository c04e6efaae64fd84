// The list, map and pair types of plain values, with checked access.
//
// SWIG's own container wrappers hand scripts raw C++ iterators and unchecked
// front/back/pop_back: an empty list's front(), an iterator of another list
// passed to erase, or an iterator moved past either end reads or frees memory
// that is not there, and a map walked after its key was erased loops for ever.
// Here every iterator a script holds is a position (an index into a sequence,
// a key of a map) that is looked up again at each use, so no change to its
// container can leave it pointing into freed memory; each misuse raises a
// Python error through the module's one exception ladder instead.
//
// SWIG's unchecked iterator methods are left out (SWIG_NO_EXPORT_ITERATOR_METHODS,
// defined in burstmill.i before the first container is seen) and the checked
// ones below take their names, so scripts keep the usual surface: begin, end,
// rbegin, rend, erase and insert at an iterator, find, lower_bound and
// upper_bound, and SwigPyIterator's value, incr, decr, next, previous,
// advance, distance, equal, copy and operators.

// Moving an iterator off its container with + or - raises StopIteration, as
// incr and decr do, rather than a TypeError about unsupported operands.
%feature("python:maybecall", "0") swig::SwigPyIterator::operator +;
%feature("python:maybecall", "0") swig::SwigPyIterator::operator -;

%include <std_vector.i>
%include <std_map.i>
%include <std_pair.i>

// A list or map that the API returns by value reaches scripts as its named
// type (a StringList, not a tuple), so that `.size()`, `.push_back()` and the
// rest work on what a getter returned as on what a script built.
%begin %{
#define SWIG_PYTHON_EXTRA_NATIVE_CONTAINERS
%}

%fragment("bmpy_CheckedIterators", "header", fragment="SwigPyIterator", fragment="StdTraits") %{
#include <iterator>
#include <optional>

namespace bmpy {

// An index into a std::vector, read as Python values (copies).
template <class Vector>
struct VectorItems {
    const Vector* vector;

    std::size_t Size() const { return vector->size(); }
    PyObject* Item(std::size_t index) const { return swig::from((*vector)[index]); }
    bool operator==(const VectorItems& other) const { return vector == other.vector; }
};

// An index into a Python list (the lists of API objects), read as the very
// objects it holds.
struct PythonListItems {
    PyObject* list;

    std::size_t Size() const { return static_cast<std::size_t>(PyList_GET_SIZE(list)); }
    PyObject* Item(std::size_t index) const
    {
        PyObject* item = PyList_GET_ITEM(list, static_cast<Py_ssize_t>(index));
        Py_INCREF(item);
        return item;
    }
    bool operator==(const PythonListItems& other) const { return list == other.list; }
};

// A script's iterator over a sequence: `step` counts from the front (or from
// the back when reversed), from 0 to the size (past the end). A change of the
// sequence leaves it at the same step, where it reads whatever is there now,
// or stops when the sequence has become shorter. Walking off either end raises
// StopIteration and leaves the iterator where it was.
template <class Items>
class SequenceIterator final : public swig::SwigPyIterator {
public:
    SequenceIterator(Items items, PyObject* owner, std::size_t step, bool reverse)
        : swig::SwigPyIterator(owner), items_(items), step_(step), reverse_(reverse)
    {
    }

    PyObject* value() const override
    {
        const std::size_t size = items_.Size();
        if (step_ >= size) {
            throw swig::stop_iteration();
        }
        return items_.Item(reverse_ ? size - 1 - step_ : step_);
    }

    swig::SwigPyIterator* incr(std::size_t count = 1) override
    {
        const std::size_t size = items_.Size();
        if (step_ > size || count > size - step_) {
            throw swig::stop_iteration();
        }
        step_ += count;
        return this;
    }

    swig::SwigPyIterator* decr(std::size_t count = 1) override
    {
        if (count > step_) {
            throw swig::stop_iteration();
        }
        step_ -= count;
        return this;
    }

    std::ptrdiff_t distance(const swig::SwigPyIterator& other) const override
    {
        const auto* peer = dynamic_cast<const SequenceIterator*>(&other);
        if (!peer || !(peer->items_ == items_) || peer->reverse_ != reverse_) {
            throw ContainerMisuse(PyExc_ValueError, "the iterators walk different lists or directions");
        }
        return static_cast<std::ptrdiff_t>(peer->step_) - static_cast<std::ptrdiff_t>(step_);
    }

    bool equal(const swig::SwigPyIterator& other) const override
    {
        const auto* peer = dynamic_cast<const SequenceIterator*>(&other);
        return peer && peer->items_ == items_ && peer->reverse_ == reverse_ && peer->step_ == step_;
    }

    swig::SwigPyIterator* copy() const override { return new SequenceIterator(*this); }

    // The index before which `position` stands in `items`, for erase and
    // insert: a forward iterator of these very items, within their size
    // (past the end only where `pastEndAllowed`).
    static std::size_t IndexOf(const swig::SwigPyIterator* position, const Items& items, bool pastEndAllowed)
    {
        if (!position) {
            throw ContainerMisuse(PyExc_TypeError, "an iterator is needed, not None");
        }
        const auto* iterator = dynamic_cast<const SequenceIterator*>(position);
        if (!iterator || !(iterator->items_ == items)) {
            throw ContainerMisuse(PyExc_ValueError, "the iterator belongs to another container");
        }
        if (iterator->reverse_) {
            throw ContainerMisuse(PyExc_ValueError, "a reverse iterator marks no place to erase or insert at");
        }
        const std::size_t size = items.Size();
        if (iterator->step_ > size || (iterator->step_ == size && !pastEndAllowed)) {
            throw ContainerMisuse(PyExc_IndexError, "the iterator stands outside the list (" +
                                                        std::to_string(iterator->step_) + " of " +
                                                        std::to_string(size) + ")");
        }
        return iterator->step_;
    }

private:
    Items items_;
    std::size_t step_;
    bool reverse_;
};

// A script's iterator over a std::map: the key it stands at, or none past the
// end (in its walking direction). The key is looked up at each use, so an
// iterator whose key was erased raises KeyError when read; moving on from it
// goes to the next key that is there.
template <class Map>
class MapPosition : public swig::SwigPyIterator {
public:
    using Key = typename Map::key_type;

    MapPosition(const Map* map, PyObject* owner, std::optional<Key> key, bool reverse)
        : swig::SwigPyIterator(owner), map_(map), key_(std::move(key)), reverse_(reverse)
    {
    }

    swig::SwigPyIterator* incr(std::size_t count = 1) override
    {
        std::optional<Key> key = key_;
        for (; count > 0; --count) {
            if (!key) {
                throw swig::stop_iteration();
            }
            key = Next(*key);
        }
        key_ = std::move(key);
        return this;
    }

    swig::SwigPyIterator* decr(std::size_t count = 1) override
    {
        std::optional<Key> key = key_;
        for (; count > 0; --count) {
            key = Previous(key);
        }
        key_ = std::move(key);
        return this;
    }

    std::ptrdiff_t distance(const swig::SwigPyIterator& other) const override
    {
        const auto* peer = dynamic_cast<const MapPosition*>(&other);
        if (!peer || peer->map_ != map_ || peer->reverse_ != reverse_) {
            throw ContainerMisuse(PyExc_ValueError, "the iterators walk different maps or directions");
        }
        return static_cast<std::ptrdiff_t>(peer->Rank()) - static_cast<std::ptrdiff_t>(Rank());
    }

    bool equal(const swig::SwigPyIterator& other) const override
    {
        const auto* peer = dynamic_cast<const MapPosition*>(&other);
        return peer && peer->map_ == map_ && peer->reverse_ == reverse_ && peer->key_ == key_;
    }

    // The key `position` stands at in `map`, for erase: an iterator of this
    // very map at a key it still holds.
    static const Key& KeyOf(const swig::SwigPyIterator* position, const Map* map)
    {
        const MapPosition& iterator = Of(position, map);
        if (!iterator.key_) {
            throw ContainerMisuse(PyExc_IndexError, "the iterator stands past the end of the map");
        }
        if (map->find(*iterator.key_) == map->end()) {
            throw ContainerMisuse(PyExc_KeyError, "the map no longer holds the iterator's key");
        }
        return *iterator.key_;
    }

    // Where [first, last) of `map` begins and ends, for erase: forward
    // iterators of this very map, `first` not after `last`.
    static std::pair<typename Map::const_iterator, typename Map::const_iterator>
    RangeOf(const swig::SwigPyIterator* first, const swig::SwigPyIterator* last, const Map* map)
    {
        const MapPosition& from = Of(first, map);
        const MapPosition& to = Of(last, map);
        if (from.reverse_ || to.reverse_) {
            throw ContainerMisuse(PyExc_ValueError, "a reverse iterator marks no range to erase");
        }
        if (from.Rank() > to.Rank()) {
            throw ContainerMisuse(PyExc_ValueError, "the range to erase ends before it begins");
        }
        return {from.Lower(), to.Lower()};
    }

protected:
    const Map* map_;
    std::optional<Key> key_;
    bool reverse_;

    typename Map::const_iterator Found() const
    {
        if (!key_) {
            throw swig::stop_iteration();
        }
        const auto found = map_->find(*key_);
        if (found == map_->end()) {
            throw ContainerMisuse(PyExc_KeyError, "the map no longer holds the iterator's key");
        }
        return found;
    }

private:
    static const MapPosition& Of(const swig::SwigPyIterator* position, const Map* map)
    {
        if (!position) {
            throw ContainerMisuse(PyExc_TypeError, "an iterator is needed, not None");
        }
        const auto* iterator = dynamic_cast<const MapPosition*>(position);
        if (!iterator || iterator->map_ != map) {
            throw ContainerMisuse(PyExc_ValueError, "the iterator belongs to another container");
        }
        return *iterator;
    }

    // The first entry at or after this position in key order.
    typename Map::const_iterator Lower() const { return key_ ? map_->lower_bound(*key_) : map_->end(); }

    // The key after `key` in walking order; none past the end.
    std::optional<Key> Next(const Key& key) const
    {
        if (!reverse_) {
            const auto next = map_->upper_bound(key);
            return next == map_->end() ? std::nullopt : std::optional<Key>(next->first);
        }
        const auto next = map_->lower_bound(key);
        return next == map_->begin() ? std::nullopt : std::optional<Key>(std::prev(next)->first);
    }

    // The key before `key` (or before the end) in walking order.
    std::optional<Key> Previous(const std::optional<Key>& key) const
    {
        if (!reverse_) {
            const auto after = key ? map_->lower_bound(*key) : map_->end();
            if (after == map_->begin()) {
                throw swig::stop_iteration();
            }
            return std::prev(after)->first;
        }
        const auto before = key ? map_->upper_bound(*key) : map_->begin();
        if (before == map_->end()) {
            throw swig::stop_iteration();
        }
        return before->first;
    }

    // Steps from the start in walking order.
    std::size_t Rank() const
    {
        if (!key_) {
            return map_->size();
        }
        if (!reverse_) {
            return static_cast<std::size_t>(std::distance(map_->begin(), map_->lower_bound(*key_)));
        }
        return static_cast<std::size_t>(std::distance(map_->upper_bound(*key_), map_->end()));
    }
};

enum class MapRead { Key, Value, Item };

template <class Map, MapRead read>
class MapIterator final : public MapPosition<Map> {
public:
    using MapPosition<Map>::MapPosition;

    PyObject* value() const override
    {
        const auto found = this->Found();
        if constexpr (read == MapRead::Key) {
            return swig::from(found->first);
        } else if constexpr (read == MapRead::Value) {
            return swig::from(found->second);
        } else {
            return swig::from(*found);
        }
    }

    swig::SwigPyIterator* copy() const override { return new MapIterator(*this); }
};

template <class Vector>
swig::SwigPyIterator* VectorIterator(const Vector* vector, PyObject* owner, std::size_t step, bool reverse)
{
    return new SequenceIterator<VectorItems<Vector>>(VectorItems<Vector>{vector}, owner, step, reverse);
}

template <class Vector>
std::size_t VectorIndex(const swig::SwigPyIterator* position, const Vector* vector, bool pastEndAllowed)
{
    return SequenceIterator<VectorItems<Vector>>::IndexOf(position, VectorItems<Vector>{vector}, pastEndAllowed);
}

template <MapRead read, class Map>
swig::SwigPyIterator* MapWalk(const Map* map, PyObject* owner, typename Map::const_iterator at, bool reverse)
{
    using Key = typename Map::key_type;
    return new MapIterator<Map, read>(map, owner, at == map->end() ? std::nullopt : std::optional<Key>(at->first),
                                      reverse);
}

} // namespace bmpy
%}
%fragment("bmpy_CheckedIterators");

// Every checked method below has a C++ name of its own, published under the
// name scripts know; SWIG's unchecked methods of that name are ignored per type.
%rename(front) checkedFront;
%rename(back) checkedBack;
%rename(pop_back) checkedPopBack;
%rename(iterator) checkedIterator;
%rename(key_iterator) checkedKeyIterator;
%rename(value_iterator) checkedValueIterator;
%rename(begin) checkedBegin;
%rename(end) checkedEnd;
%rename(rbegin) checkedRbegin;
%rename(rend) checkedRend;
%rename(erase) checkedErase;
%rename(insert) checkedInsert;
%rename(find) checkedFind;
%rename(lower_bound) checkedLowerBound;
%rename(upper_bound) checkedUpperBound;

%newobject checkedIterator;
%newobject checkedKeyIterator;
%newobject checkedValueIterator;
%newobject checkedBegin;
%newobject checkedEnd;
%newobject checkedRbegin;
%newobject checkedRend;
%newobject checkedErase;
%newobject checkedInsert;
%newobject checkedFind;
%newobject checkedLowerBound;
%newobject checkedUpperBound;
%newobject _ObjectListIterator;

// The Python object itself (PYTHON_SELF) is never an argument a script passes:
// it comes after those that are, so that SWIG numbers each of them by its
// place in the call (what a wrong argument's error names, argumenterrors.i).

// SWIG's get_allocator of a list or map hands a script an opaque C++ allocator
// it can do nothing with, which Python never frees: left out.

// NAME: the Python name of the std::vector TYPE.
%define %checked_sequence(NAME, TYPE...)
%ignore TYPE::get_allocator;
%ignore TYPE::front;
%ignore TYPE::back;
%ignore TYPE::pop_back;
%extend TYPE {
    TYPE::value_type checkedFront() const
    {
        if ($self->empty()) {
            throw bmpy::ContainerMisuse(PyExc_IndexError, "front() of an empty " #NAME);
        }
        return $self->front();
    }
    TYPE::value_type checkedBack() const
    {
        if ($self->empty()) {
            throw bmpy::ContainerMisuse(PyExc_IndexError, "back() of an empty " #NAME);
        }
        return $self->back();
    }
    void checkedPopBack()
    {
        if ($self->empty()) {
            throw bmpy::ContainerMisuse(PyExc_IndexError, "pop_back() of an empty " #NAME);
        }
        $self->pop_back();
    }
    swig::SwigPyIterator* checkedIterator(PyObject** PYTHON_SELF) { return bmpy::VectorIterator($self, *PYTHON_SELF, 0, false); }
    swig::SwigPyIterator* checkedBegin(PyObject** PYTHON_SELF) { return bmpy::VectorIterator($self, *PYTHON_SELF, 0, false); }
    swig::SwigPyIterator* checkedEnd(PyObject** PYTHON_SELF) { return bmpy::VectorIterator($self, *PYTHON_SELF, $self->size(), false); }
    swig::SwigPyIterator* checkedRbegin(PyObject** PYTHON_SELF) { return bmpy::VectorIterator($self, *PYTHON_SELF, 0, true); }
    swig::SwigPyIterator* checkedRend(PyObject** PYTHON_SELF) { return bmpy::VectorIterator($self, *PYTHON_SELF, $self->size(), true); }
    // Returns an iterator at the element that followed the erased one.
    swig::SwigPyIterator* checkedErase(swig::SwigPyIterator* position, PyObject** PYTHON_SELF)
    {
        const std::size_t index = bmpy::VectorIndex(position, $self, false);
        $self->erase($self->begin() + index);
        return bmpy::VectorIterator($self, *PYTHON_SELF, index, false);
    }
    swig::SwigPyIterator* checkedErase(swig::SwigPyIterator* first, swig::SwigPyIterator* last, PyObject** PYTHON_SELF)
    {
        const std::size_t from = bmpy::VectorIndex(first, $self, true);
        const std::size_t to = bmpy::VectorIndex(last, $self, true);
        if (from > to) {
            throw bmpy::ContainerMisuse(PyExc_ValueError, "the range to erase ends before it begins");
        }
        $self->erase($self->begin() + from, $self->begin() + to);
        return bmpy::VectorIterator($self, *PYTHON_SELF, from, false);
    }
    // Returns an iterator at the inserted element.
    swig::SwigPyIterator* checkedInsert(swig::SwigPyIterator* position, const TYPE::value_type& item, PyObject** PYTHON_SELF)
    {
        const std::size_t index = bmpy::VectorIndex(position, $self, true);
        $self->insert($self->begin() + index, item);
        return bmpy::VectorIterator($self, *PYTHON_SELF, index, false);
    }
    void checkedInsert(swig::SwigPyIterator* position, TYPE::size_type count, const TYPE::value_type& item)
    {
        const std::size_t index = bmpy::VectorIndex(position, $self, true);
        $self->insert($self->begin() + index, count, item);
    }
%pythoncode %{
    def __iter__(self):
        return self.iterator()

    # Shown as a Python list shows its items.
    def __repr__(self):
        return repr(list(self))
%}
}
%template(NAME) TYPE;
%enddef

// NAME: the Python name of the std::map TYPE, whose keys are KEYs. A map made
// from a key comparison is left out: a script has no comparison to give.
%define %checked_map(NAME, KEY, TYPE...)
%ignore TYPE::get_allocator;
%ignore TYPE::key_iterator;
%ignore TYPE::value_iterator;
%ignore TYPE::map(const std::less< KEY >&);
%extend TYPE {
    swig::SwigPyIterator* checkedIterator(PyObject** PYTHON_SELF) { return bmpy::MapWalk<bmpy::MapRead::Item>($self, *PYTHON_SELF, $self->cbegin(), false); }
    swig::SwigPyIterator* checkedKeyIterator(PyObject** PYTHON_SELF) { return bmpy::MapWalk<bmpy::MapRead::Key>($self, *PYTHON_SELF, $self->cbegin(), false); }
    swig::SwigPyIterator* checkedValueIterator(PyObject** PYTHON_SELF) { return bmpy::MapWalk<bmpy::MapRead::Value>($self, *PYTHON_SELF, $self->cbegin(), false); }
    swig::SwigPyIterator* checkedBegin(PyObject** PYTHON_SELF) { return bmpy::MapWalk<bmpy::MapRead::Item>($self, *PYTHON_SELF, $self->cbegin(), false); }
    swig::SwigPyIterator* checkedEnd(PyObject** PYTHON_SELF) { return bmpy::MapWalk<bmpy::MapRead::Item>($self, *PYTHON_SELF, $self->cend(), false); }
    swig::SwigPyIterator* checkedRbegin(PyObject** PYTHON_SELF)
    {
        return bmpy::MapWalk<bmpy::MapRead::Item>($self, *PYTHON_SELF, $self->empty() ? $self->cend() : std::prev($self->cend()), true);
    }
    swig::SwigPyIterator* checkedRend(PyObject** PYTHON_SELF) { return bmpy::MapWalk<bmpy::MapRead::Item>($self, *PYTHON_SELF, $self->cend(), true); }
    swig::SwigPyIterator* checkedFind(const TYPE::key_type& key, PyObject** PYTHON_SELF) { return bmpy::MapWalk<bmpy::MapRead::Item>($self, *PYTHON_SELF, $self->find(key), false); }
    swig::SwigPyIterator* checkedLowerBound(const TYPE::key_type& key, PyObject** PYTHON_SELF) { return bmpy::MapWalk<bmpy::MapRead::Item>($self, *PYTHON_SELF, $self->lower_bound(key), false); }
    swig::SwigPyIterator* checkedUpperBound(const TYPE::key_type& key, PyObject** PYTHON_SELF) { return bmpy::MapWalk<bmpy::MapRead::Item>($self, *PYTHON_SELF, $self->upper_bound(key), false); }
    void checkedErase(swig::SwigPyIterator* position)
    {
        $self->erase(bmpy::MapPosition< TYPE >::KeyOf(position, $self));
    }
    void checkedErase(swig::SwigPyIterator* first, swig::SwigPyIterator* last)
    {
        const auto range = bmpy::MapPosition< TYPE >::RangeOf(first, last, $self);
        $self->erase(range.first, range.second);
    }
%pythoncode %{
    # Shown as a Python dict shows its items, in key order.
    def __repr__(self):
        return repr(dict(self.items()))
%}
}
%template(NAME) TYPE;
%enddef

// NAME: the Python name of the std::pair TYPE. SWIG's own pair reads any index
// modulo 2 and never ends an iteration: list(pair) runs until memory is gone,
// `low, high = pair` raises ValueError and pair[2] is the first member. Here a
// pair is read as the tuple of its two members: iteration and unpacking stop
// after them, and an index outside -2..1 raises IndexError.
%define %checked_pair(NAME, TYPE...)
%extend TYPE {
%pythoncode %{
    def __iter__(self):
        return iter((self.first, self.second))

    def __getitem__(self, index):
        return (self.first, self.second)[index]

    def __setitem__(self, index, value):
        position = range(2)[index]
        if not isinstance(position, int):
            raise TypeError("%s members are set one at a time, by an index, not %s"
                            % (type(self).__name__, type(index).__name__))
        if position == 0:
            self.first = value
        else:
            self.second = value

    def __repr__(self):
        return repr((self.first, self.second))
%}
}
%template(NAME) TYPE;
%enddef

%checked_sequence(IntegerList, std::vector<int>)
%checked_sequence(UnsignedIntegerList, std::vector<unsigned int>)
%checked_sequence(Int64List, std::vector<long long>)
%checked_sequence(StringList, std::vector<std::string>)
%checked_sequence(Buffer, std::vector<unsigned char>)
%checked_sequence(BufferList, std::vector<std::vector<unsigned char> >)
%checked_map(Stats, std::string, std::map<std::string, long long>)
%checked_sequence(StatsList, std::vector<std::map<std::string, long long> >)
%checked_map(StatsByTime, long long, std::map<long long, std::map<std::string, long long> >)
%checked_map(Int64StringMap, long long, std::map<long long, std::string>)
%checked_pair(Int64Pair, std::pair<long long, long long>)

%inline %{
// Iterators over the lists of API objects (Python lists; lists.i), and the
// index an iterator stands at in one, for erase and insert.
swig::SwigPyIterator* _ObjectListIterator(PyObject* list, std::size_t step, bool reverse)
{
    if (!PyList_Check(list)) {
        throw bmpy::ContainerMisuse(PyExc_TypeError, "a list of API objects is needed");
    }
    return new bmpy::SequenceIterator<bmpy::PythonListItems>(bmpy::PythonListItems{list}, list, step, reverse);
}

std::size_t _ObjectListIndex(PyObject* list, const swig::SwigPyIterator* position, bool pastEndAllowed)
{
    if (!PyList_Check(list)) {
        throw bmpy::ContainerMisuse(PyExc_TypeError, "a list of API objects is needed");
    }
    return bmpy::SequenceIterator<bmpy::PythonListItems>::IndexOf(position, bmpy::PythonListItems{list},
                                                                  pastEndAllowed);
}
%}
