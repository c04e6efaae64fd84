"""A small client of the burstmill RPC wire protocol, independent of the C++ library.

It is built from the protocol's written description alone, so a test that talks to
the C++ server through it checks that both ends agree on every byte: the 12-byte
frame header, zlib compression of long payloads, the PbMessage encoding of value
trees, request and reply trees, result codes and packed remote exceptions.

Value trees carry their kind explicitly (a Python int does not say whether it is 32
or 64 bits wide): build them with List, Int32, Int64, Double and String.

    with WireClient(host, port) as client:
        names = client.commands()
        ids = [client.send("Server.GetCurrentTimestamp") for _ in range(3)]
        values = [client.reply(message_id).result() for message_id in ids]

A WireClient belongs to one thread.
"""

import collections
import importlib
import itertools
import os
import socket
import struct
import sys
import time
import zlib

# Encoding with protobuf's C++ backend would run the same kind of code as the side
# under check; the pure-Python backend keeps this client independent.
os.environ["PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION"] = "python"

# ---------------------------------------------------------------------------
# Wire constants

HEADER = struct.Struct(">BBHII")  # version, flags, options, message id, total length
HEADER_BYTES = HEADER.size
PROTOCOL_VERSION = 1
FLAG_COMPRESSED = 0x01

# Shorter payloads are never offered to zlib: compressing them is not worth the call.
COMPRESSION_MIN_PAYLOAD_BYTES = 10000
# A reader accepts frames up to 100 MiB in all; a writer keeps the header inside that.
MAX_FRAME_BYTES = 100 * 1024 * 1024
MAX_PAYLOAD_BYTES = MAX_FRAME_BYTES - HEADER_BYTES
# A compressed payload from the peer is inflated at most this far, so a small
# hostile frame cannot make the reader allocate without bound; it matches the
# largest message the decoders accept.
MAX_DECODED_PAYLOAD_BYTES = 64 * 1024 * 1024

RESULT_VALUE = 100
RESULT_REMOTE_EXCEPTION = 101

GET_COMMANDS = "RPC.Server.GetCommands"

# How long a test waits for something a working peer does by itself (connect,
# reply, close, a started program's first line) before calling it a hang. Load may
# make a test slow but must never fail it, so this is far above what the heaviest
# wait takes on a loaded machine; only a failing test reaches it. It stays below
# the time CTest gives the whole suite (BURSTMILL_TEST_TIMEOUT_SECONDS, tests/CMakeLists.txt).
PATIENCE_SECONDS = 300.0


def wait_for(condition, what):
    """Polls `condition` until it holds; AssertionError naming `what` once the
    patience is spent."""
    deadline = time.monotonic() + PATIENCE_SECONDS
    while not condition():
        assert time.monotonic() < deadline, f"waited {PATIENCE_SECONDS} s for {what}"
        time.sleep(0.01)

INT32_RANGE = (-(2**31), 2**31 - 1)
INT64_RANGE = (-(2**63), 2**63 - 1)


# ---------------------------------------------------------------------------
# Errors


class WireError(Exception):
    """Base of the errors this client raises."""


class ProtocolError(WireError):
    """The peer sent bytes that break the protocol; the connection is unusable afterwards."""


class ConnectionClosed(WireError, ConnectionError):
    """The peer closed the connection."""


class RemoteError(WireError):
    """A reply with code 101: the server raised an exception.

    type_names runs from the most general class to the most derived one; name is
    the last of them (empty when the server sent none).
    """

    def __init__(self, type_names, message):
        self.type_names = tuple(type_names)
        self.message = message
        super().__init__(f"{self.name}: {message}")

    @property
    def name(self):
        return self.type_names[-1] if self.type_names else ""


class BadResultCode(WireError):
    """A reply whose code is neither 100 nor 101."""

    def __init__(self, code, value):
        self.code = code
        self.value = value
        super().__init__(f"result code {code}")


# ---------------------------------------------------------------------------
# Value trees

LIST, INT32, INT64, DOUBLE, STRING = "LIST", "INT32", "INT64", "DOUBLE", "STRING"
KINDS = (LIST, INT32, INT64, DOUBLE, STRING)


def _double_bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def _checked_integer(value, bounds, kind):
    if not isinstance(value, int):
        raise TypeError(f"{kind} element must be an int, not {type(value).__name__}")
    low, high = bounds
    if not low <= value <= high:
        raise ValueError(f"{value} does not fit {kind}")
    return int(value)  # a bool becomes 0 or 1, as booleans travel


def _checked_double(value):
    if isinstance(value, (int, float)):
        return float(value)
    raise TypeError(f"DOUBLE element must be a number, not {type(value).__name__}")


def _checked_string(value):
    if isinstance(value, str):
        return value.encode("utf-8")
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"STRING element must be bytes or str, not {type(value).__name__}")


def _checked_child(value):
    if not isinstance(value, Node):
        raise TypeError(f"LIST element must be a Node, not {type(value).__name__}")
    return value


_CHECKS = {
    LIST: _checked_child,
    INT32: lambda value: _checked_integer(value, INT32_RANGE, INT32),
    INT64: lambda value: _checked_integer(value, INT64_RANGE, INT64),
    DOUBLE: _checked_double,
    STRING: _checked_string,
}


class Node:
    """One node of a value tree: a kind and a tuple of elements (child Nodes for LIST).

    Immutable. Equality compares kinds and elements; doubles compare by their bits,
    so a NaN equals the same NaN and 0.0 differs from -0.0.
    """

    __slots__ = ("kind", "values")

    def __init__(self, kind, values=()):
        if kind not in _CHECKS:
            raise ValueError(f"unknown node kind {kind!r}")
        check = _CHECKS[kind]
        object.__setattr__(self, "kind", kind)
        object.__setattr__(self, "values", tuple(check(value) for value in values))

    def __setattr__(self, name, value):
        raise AttributeError("Node is immutable")

    def _key(self):
        if self.kind == DOUBLE:
            return (self.kind, tuple(_double_bits(value) for value in self.values))
        return (self.kind, self.values)

    def __eq__(self, other):
        return isinstance(other, Node) and self._key() == other._key()

    def __hash__(self):
        return hash(self._key())

    def __len__(self):
        return len(self.values)

    def __iter__(self):
        return iter(self.values)

    def __getitem__(self, index):
        return self.values[index]

    def __repr__(self):
        return f"{_CONSTRUCTOR_NAMES[self.kind]}({', '.join(repr(value) for value in self.values)})"

    @property
    def value(self):
        """Element 0, as a scalar read takes it; IndexError when there is none."""
        return self.values[0]

    @property
    def text(self):
        """Element 0 of a STRING node, decoded as UTF-8."""
        self.expect(STRING)
        return self.values[0].decode("utf-8")

    def texts(self):
        """Every element of a STRING node, decoded as UTF-8."""
        self.expect(STRING)
        return [value.decode("utf-8") for value in self.values]

    def expect(self, kind):
        """Returns the node when it is of the kind, else raises TypeError."""
        if self.kind != kind:
            raise TypeError(f"expected a {kind} node, got {self!r}")
        return self

    def plain(self):
        """The tree as plain Python: LIST -> list of plain children, others -> list of elements."""
        if self.kind == LIST:
            return [child.plain() for child in self.values]
        return list(self.values)


def List(*children):
    return Node(LIST, children)


def Int32(*values):
    return Node(INT32, values)


def Int64(*values):
    return Node(INT64, values)


def Double(*values):
    return Node(DOUBLE, values)


def String(*values):
    """STRING node; str elements are encoded as UTF-8, bytes are kept as they are."""
    return Node(STRING, values)


_CONSTRUCTOR_NAMES = {LIST: "List", INT32: "Int32", INT64: "Int64", DOUBLE: "Double", STRING: "String"}


# ---------------------------------------------------------------------------
# PbMessage encoding

_schema_module = None


def schema():
    """The PbMessage_pb2 module compiled by the build (BURSTMILL_PYTHON_SCHEMA_DIR)."""
    global _schema_module
    if _schema_module is None:
        directory = os.environ.get("BURSTMILL_PYTHON_SCHEMA_DIR")
        if "PbMessage_pb2" not in sys.modules and not directory:
            raise ImportError("BURSTMILL_PYTHON_SCHEMA_DIR is not set; run the tests through ctest")
        if directory:
            sys.path.insert(0, directory)
        try:
            _schema_module = importlib.import_module("PbMessage_pb2")
        finally:
            if directory:
                sys.path.remove(directory)
    return _schema_module


def _fill(message, node, types):
    message.type = types[node.kind]
    if node.kind == LIST:
        for child in node.values:
            _fill(message.list.add(), child, types)
    elif node.kind == INT32:
        message.int32Value.extend(node.values)
    elif node.kind == INT64:
        message.int64Value.extend(node.values)
    elif node.kind == DOUBLE:
        message.doubleValue.extend(node.values)
    else:
        message.stringValue.extend(node.values)


def encode_tree(node):
    """The PbMessage bytes of a value tree."""
    pb = schema()
    types = {kind: pb.PbMessage.Type.Value(kind) for kind in KINDS}
    message = pb.PbMessage()
    _fill(message, node, types)
    return message.SerializeToString()


def _node_of(message, kinds):
    kind = kinds[message.type]
    if kind == LIST:
        return Node(LIST, [_node_of(child, kinds) for child in message.list])
    field = {INT32: "int32Value", INT64: "int64Value", DOUBLE: "doubleValue", STRING: "stringValue"}[kind]
    return Node(kind, getattr(message, field))


def decode_tree(data):
    """The value tree of PbMessage bytes; ProtocolError when they do not decode."""
    from google.protobuf.message import DecodeError

    pb = schema()
    message = pb.PbMessage()
    try:
        message.ParseFromString(bytes(data))
    except DecodeError as error:
        raise ProtocolError(f"payload is not a PbMessage: {error}") from None
    # The pure-Python parser leaves required fields to the caller; a type outside
    # the enumeration lands among the unknown fields and so counts as missing.
    if not message.IsInitialized():
        raise ProtocolError("payload is not a PbMessage: a message lacks its type")
    kinds = {pb.PbMessage.Type.Value(kind): kind for kind in KINDS}
    return _node_of(message, kinds)


# ---------------------------------------------------------------------------
# Framing

_message_ids = itertools.count()


def next_message_id():
    """Ids come from one counter per process and wrap at 32 bits."""
    return next(_message_ids) & 0xFFFFFFFF


class Header(collections.namedtuple("Header", "version flags options message_id total_length")):
    __slots__ = ()

    @property
    def compressed(self):
        return bool(self.flags & FLAG_COMPRESSED)


def encode_frame(payload, message_id):
    """A whole frame: header, then the payload, compressed when long and when that helps."""
    payload = bytes(payload)
    flags = 0
    if len(payload) >= COMPRESSION_MIN_PAYLOAD_BYTES:
        compressed = zlib.compress(payload)
        if len(compressed) < len(payload):
            payload, flags = compressed, FLAG_COMPRESSED
    if len(payload) > MAX_PAYLOAD_BYTES:
        raise ValueError(f"Message is too long: {len(payload)}")
    header = HEADER.pack(PROTOCOL_VERSION, flags, 0, message_id & 0xFFFFFFFF, len(payload) + HEADER_BYTES)
    return header + payload


def decode_header(data):
    """Checks the 12 header bytes of a received frame; ProtocolError names the fault."""
    if len(data) < HEADER_BYTES:
        raise ProtocolError(f"frame header needs {HEADER_BYTES} bytes, got {len(data)}")
    header = Header(*HEADER.unpack_from(data))
    if header.version != PROTOCOL_VERSION:
        raise ProtocolError(f"unsupported version: {header.version}")
    if header.options != 0:
        raise ProtocolError(f"unsupported options: {header.options:#06x}")
    if header.total_length > MAX_FRAME_BYTES:
        raise ProtocolError(f"frame of {header.total_length} bytes exceeds {MAX_FRAME_BYTES}")
    if header.total_length < HEADER_BYTES:
        raise ProtocolError(f"frame length {header.total_length} is shorter than its header")
    return header


def inflate(data):
    """Decompresses one whole zlib stream of at most MAX_DECODED_PAYLOAD_BYTES."""
    inflater = zlib.decompressobj()
    try:
        output = inflater.decompress(data, MAX_DECODED_PAYLOAD_BYTES + 1)
    except zlib.error as error:
        raise ProtocolError(f"compressed payload does not inflate: {error}") from None
    if len(output) > MAX_DECODED_PAYLOAD_BYTES:
        raise ProtocolError(f"compressed payload inflates beyond {MAX_DECODED_PAYLOAD_BYTES} bytes")
    if not inflater.eof:
        raise ProtocolError("compressed payload is truncated")
    if inflater.unused_data:
        raise ProtocolError("compressed payload is followed by stray bytes")
    return output


def decode_frame(data):
    """(header, payload) of one whole frame; the payload comes back decompressed."""
    header = decode_header(data)
    if len(data) != header.total_length:
        raise ProtocolError(f"frame holds {len(data)} bytes, its header says {header.total_length}")
    payload = bytes(data[HEADER_BYTES:])
    return header, inflate(payload) if header.compressed else payload


# ---------------------------------------------------------------------------
# Requests and replies


def request_tree(name, args=None):
    """A request: the command name, then its argument tree (an empty LIST by default)."""
    return List(String(name), args if args is not None else List())


def remote_error_of(node):
    """The exception a code-101 reply carries: LIST of the type names, then the message."""
    if node.kind != LIST or len(node) < 2 or node[0].kind != STRING or node[1].kind != STRING or not node[1]:
        raise ProtocolError(f"malformed remote exception: {node!r}")
    names = [name.decode("utf-8", "replace") for name in node[0]]
    return RemoteError(names, node[1].value.decode("utf-8", "replace"))


class Reply:
    """One reply frame, decoded: its header, result code and value tree."""

    def __init__(self, header, payload):
        self.header = header
        self.message_id = header.message_id
        self.payload = payload
        tree = decode_tree(payload)
        if tree.kind != LIST or len(tree) < 2 or tree[0].kind != INT32 or not tree[0]:
            raise ProtocolError(f"malformed reply tree: {tree!r}")
        self.tree = tree
        self.code = tree[0].value
        self.value = tree[1]

    @property
    def compressed(self):
        return self.header.compressed

    def result(self):
        """The value of a code-100 reply; RemoteError for 101; BadResultCode otherwise."""
        if self.code == RESULT_VALUE:
            return self.value
        if self.code == RESULT_REMOTE_EXCEPTION:
            raise remote_error_of(self.value)
        raise BadResultCode(self.code, self.value)

    def __repr__(self):
        return f"Reply(id={self.message_id}, code={self.code}, value={self.value!r})"


# ---------------------------------------------------------------------------
# The connection

_RECEIVE_CHUNK_BYTES = 256 * 1024


class WireClient:
    """One TCP connection to an RPC server.

    timeout (seconds) bounds the connect and, by default, every wait for a reply;
    a wait that runs out raises TimeoutError and leaves the connection usable.
    Replies that arrive before they are asked for are kept until asked for, so
    several requests may be sent before any reply is read.
    """

    def __init__(self, host, port, timeout=PATIENCE_SECONDS):
        self.host = host
        self.port = port
        self.timeout = timeout
        self._socket = socket.create_connection((host, port), timeout=timeout)
        self._socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._buffer = bytearray()
        self._replies = collections.OrderedDict()
        self._failure = None

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.close()

    def close(self):
        if self._socket is not None:
            self._socket.close()
            self._socket = None
            self._failure = self._failure or ConnectionClosed("connection closed by this client")

    # Sending --------------------------------------------------------------

    def send_frame(self, frame):
        """Writes bytes as they are: for frames a test builds by hand."""
        self._check_usable()
        self._socket.settimeout(self.timeout)
        try:
            self._socket.sendall(frame)
        except OSError as error:
            self._fail(ConnectionClosed(f"connection to {self.host}:{self.port} failed: {error}"))

    def send_payload(self, payload, message_id=None):
        """Frames and writes an encoded payload; returns the message id used."""
        message_id = next_message_id() if message_id is None else message_id
        self.send_frame(encode_frame(payload, message_id))
        return message_id

    def send(self, name, args=None):
        """Sends one request; returns its message id. Nothing is checked against the
        server's command list, so a test can send what the server should refuse."""
        return self.send_payload(encode_tree(request_tree(name, args)))

    # Receiving ------------------------------------------------------------

    def receive(self, timeout=None):
        """The next reply, in arrival order (those read ahead first)."""
        if self._replies:
            return self._replies.popitem(last=False)[1]
        return self._read_reply(self._deadline(timeout))

    def reply(self, message_id, timeout=None):
        """The reply to one request; other replies read meanwhile are kept."""
        deadline = self._deadline(timeout)
        while message_id not in self._replies:
            reply = self._read_reply(deadline)
            self._replies[reply.message_id] = reply
        return self._replies.pop(message_id)

    def received(self, message_id):
        """True when the reply to the request has arrived; never waits."""
        self._drain()
        return message_id in self._replies

    def call(self, name, args=None, timeout=None):
        """Sends one request and returns the value of its reply (see Reply.result)."""
        return self.reply(self.send(name, args), timeout).result()

    def commands(self):
        """The command names the server announces, in the order it sends them."""
        return self.call(GET_COMMANDS).texts()

    def wait_closed(self, timeout=None):
        """Waits for the server to close the connection; replies read meanwhile are kept."""
        deadline = self._deadline(timeout)
        try:
            while True:
                reply = self._read_reply(deadline)
                self._replies[reply.message_id] = reply
        except ConnectionClosed:
            return

    # Internals ------------------------------------------------------------

    def _deadline(self, timeout):
        return time.monotonic() + (self.timeout if timeout is None else timeout)

    def _check_usable(self):
        if self._failure is not None:
            raise self._failure

    def _fail(self, error):
        self._failure = error
        raise error

    def _take_reply(self):
        """A reply from the buffer when a whole frame is there, else None."""
        if len(self._buffer) < HEADER_BYTES:
            return None
        try:
            header = decode_header(self._buffer)
        except ProtocolError as error:
            self._fail(error)
        if len(self._buffer) < header.total_length:
            return None
        frame = bytes(self._buffer[: header.total_length])
        del self._buffer[: header.total_length]
        try:
            return Reply(*decode_frame(frame))
        except ProtocolError as error:
            self._fail(error)

    def _read_reply(self, deadline):
        while True:
            reply = self._take_reply()
            if reply is not None:
                return reply
            self._check_usable()
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError(f"no reply from {self.host}:{self.port} in time")
            self._socket.settimeout(remaining)
            try:
                chunk = self._socket.recv(_RECEIVE_CHUNK_BYTES)
            except socket.timeout:
                raise TimeoutError(f"no reply from {self.host}:{self.port} in time") from None
            except OSError as error:
                self._fail(ConnectionClosed(f"connection to {self.host}:{self.port} failed: {error}"))
            if not chunk:
                self._fail(ConnectionClosed(f"{self.host}:{self.port} closed the connection"))
            self._buffer += chunk

    def _drain(self):
        """Reads whatever has arrived without waiting and keeps the whole replies."""
        if self._failure is None:
            self._socket.settimeout(0)
            try:
                while True:
                    chunk = self._socket.recv(_RECEIVE_CHUNK_BYTES)
                    if not chunk:
                        self._failure = ConnectionClosed(f"{self.host}:{self.port} closed the connection")
                        break
                    self._buffer += chunk
            except (BlockingIOError, InterruptedError):
                pass
            except OSError as error:
                self._failure = ConnectionClosed(f"connection to {self.host}:{self.port} failed: {error}")
        while True:
            reply = self._take_reply()
            if reply is None:
                return
            self._replies[reply.message_id] = reply
