"""The independent wire client against fixed bytes and a hand-driven peer socket."""

import os
import socket
import zlib

import pytest

import wireclient as wc
from wireclient import Double, Int32, Int64, List, String

# ---------------------------------------------------------------------------
# Value trees <-> PbMessage bytes

TREE_BYTES = [
    ("int32 scalar", Int32(5), "08 02 1A 01 05"),
    ("empty int32 vector", Int32(), "08 02"),
    ("double", Double(1.5), "08 04 2A 08 00 00 00 00 00 00 F8 3F"),
    ("list of string and int64", List(String("ab"), Int64(-1)),
     "08 01 12 06 08 05 32 02 61 62 12 0E 08 03 22 0A FF FF FF FF FF FF FF FF FF 01"),
    ("one empty string", String(b""), "08 05 32 00"),
    ("string vector without elements", String(), "08 05"),
    ("empty list", List(), "08 01"),
    ("negative int32 takes ten bytes", Int32(-1), "08 02 1A 0A FF FF FF FF FF FF FF FF FF 01"),
    ("int32 extremes", Int32(-(2**31), 2**31 - 1),
     "08 02 1A 0F 80 80 80 80 F8 FF FF FF FF 01 FF FF FF FF 07"),
    ("bytes with zeros", String(b"\x00\xff", b"x"), "08 05 32 02 00 FF 32 01 78"),
    ("discovery request",
     wc.request_tree("RPC.Server.GetCommands"),
     "08 01 12 1A 08 05 32 16" + " 52 50 43 2E 53 65 72 76 65 72 2E 47 65 74 43 6F 6D 6D 61 6E 64 73" + " 12 02 08 01"),
    ("success reply", List(Int32(100), String("RPC.Server.GetCommands")),
     "08 01 12 05 08 02 1A 01 64 12 1A 08 05 32 16"
     + " 52 50 43 2E 53 65 72 76 65 72 2E 47 65 74 43 6F 6D 6D 61 6E 64 73"),
]


@pytest.mark.parametrize("name, tree, hex_bytes", TREE_BYTES, ids=[row[0] for row in TREE_BYTES])
def test_trees_encode_to_known_bytes_and_decode_back(name, tree, hex_bytes):
    data = bytes.fromhex(hex_bytes)
    assert wc.encode_tree(tree) == data
    assert wc.decode_tree(data) == tree


MALFORMED_PAYLOADS = {
    "empty": "",
    "type outside the enumeration": "08 06",
    "nested message without type": "08 01 12 02 1A 00",
    "packed block past the end": "08 02 1A 05 01",
    "string past the end": "08 05 32 03 61",
}


@pytest.mark.parametrize("name", MALFORMED_PAYLOADS)
def test_payloads_that_are_no_pbmessage_are_refused(name):
    with pytest.raises(wc.ProtocolError):
        wc.decode_tree(bytes.fromhex(MALFORMED_PAYLOADS[name]))


def test_elements_of_another_field_than_the_type_are_dropped():
    # type INT32 that also carries a string entry
    assert wc.decode_tree(bytes.fromhex("08 02 1A 01 07 32 01 61")) == Int32(7)


NODE_REFUSALS = [
    ("int32 above range", lambda: Int32(2**31), ValueError),
    ("int32 below range", lambda: Int32(-(2**31) - 1), ValueError),
    ("int64 above range", lambda: Int64(2**63), ValueError),
    ("int32 from text", lambda: Int32("1"), TypeError),
    ("double from text", lambda: Double("1.5"), TypeError),
    ("string from a number", lambda: String(5), TypeError),
    ("list of plain values", lambda: List(5), TypeError),
    ("unknown kind", lambda: wc.Node("BOOL", [1]), ValueError),
]


@pytest.mark.parametrize("name, build, error", NODE_REFUSALS, ids=[row[0] for row in NODE_REFUSALS])
def test_nodes_refuse_elements_their_kind_cannot_carry(name, build, error):
    with pytest.raises(error):
        build()


def test_nodes_compare_by_kind_and_by_double_bits():
    assert Int32(True, False) == Int32(1, 0)
    assert Int32(1) != Int64(1)
    assert String("ab") == String(b"ab")
    assert Double(float("nan")) == Double(float("nan"))
    assert Double(0.0) != Double(-0.0)


# ---------------------------------------------------------------------------
# Frames

FRAMES = [
    ("empty payload", 0, b"", "01 00 0000 00000000 0000000C"),
    ("short payload", 0x01020304, b"abc", "01 00 0000 01020304 0000000F 616263"),
    ("largest id", 0xFFFFFFFF, b"\x00", "01 00 0000 FFFFFFFF 0000000D 00"),
]


@pytest.mark.parametrize("name, message_id, payload, hex_frame", FRAMES, ids=[row[0] for row in FRAMES])
def test_frames_have_the_documented_header(name, message_id, payload, hex_frame):
    frame = bytes.fromhex(hex_frame)
    assert wc.encode_frame(payload, message_id) == frame
    header, decoded = wc.decode_frame(frame)
    assert (header.message_id, header.compressed, decoded) == (message_id, False, payload)


def test_payloads_are_compressed_from_the_threshold_on_and_only_when_that_helps():
    limit = wc.COMPRESSION_MIN_PAYLOAD_BYTES
    cases = [
        ("compressible, one byte short", b"a" * (limit - 1), False),
        ("compressible, at the threshold", b"a" * limit, True),
        ("incompressible, at the threshold", os.urandom(limit), False),
    ]
    for name, payload, compressed in cases:
        frame = wc.encode_frame(payload, 7)
        header = wc.decode_header(frame)
        assert header.compressed == compressed, name
        assert header.total_length == len(frame), name
        body = frame[wc.HEADER_BYTES:]
        assert (zlib.decompress(body) if compressed else body) == payload, name
        assert wc.decode_frame(frame)[1] == payload, name


def test_a_payload_beyond_the_writer_limit_is_refused(monkeypatch):
    monkeypatch.setattr(wc, "MAX_PAYLOAD_BYTES", 100)
    wc.encode_frame(b"x" * 100, 1)
    with pytest.raises(ValueError, match="Message is too long: 101"):
        wc.encode_frame(b"x" * 101, 1)


def header(version=1, flags=0, options=0, message_id=9, total_length=12):
    return wc.HEADER.pack(version, flags, options, message_id, total_length)


HEADER_REFUSALS = [
    ("version 2", header(version=2), "unsupported version: 2"),
    ("options set", header(options=1), "unsupported options"),
    ("longer than the frame limit", header(total_length=wc.MAX_FRAME_BYTES + 1), "exceeds"),
    ("shorter than the header", header(total_length=wc.HEADER_BYTES - 1), "shorter than its header"),
    ("incomplete header", header()[:11], "needs 12 bytes"),
]


@pytest.mark.parametrize("name, data, message", HEADER_REFUSALS, ids=[row[0] for row in HEADER_REFUSALS])
def test_faulty_headers_are_refused(name, data, message):
    with pytest.raises(wc.ProtocolError, match=message):
        wc.decode_header(data)


def test_headers_at_the_limits_are_accepted():
    assert wc.decode_header(header(total_length=wc.MAX_FRAME_BYTES)).total_length == wc.MAX_FRAME_BYTES
    # Only bit 0 of the flags means anything.
    assert wc.decode_frame(header(flags=0x02, total_length=14) + b"ab")[1] == b"ab"
    packed = zlib.compress(b"ab")
    assert wc.decode_frame(header(flags=0x03, total_length=12 + len(packed)) + packed)[1] == b"ab"


def test_inflating_stops_at_the_decoded_payload_limit(monkeypatch):
    monkeypatch.setattr(wc, "MAX_DECODED_PAYLOAD_BYTES", 1000)
    assert wc.inflate(zlib.compress(b"\x00" * 1000)) == b"\x00" * 1000
    with pytest.raises(wc.ProtocolError, match="beyond 1000"):
        wc.inflate(zlib.compress(b"\x00" * 1001))


@pytest.mark.parametrize("name, data", [
    ("not zlib", b"plain bytes"),
    ("truncated", zlib.compress(b"abc" * 100)[:-3]),
    ("stray bytes after the stream", zlib.compress(b"abc") + b"\x00"),
])
def test_broken_compressed_payloads_are_refused(name, data):
    with pytest.raises(wc.ProtocolError):
        wc.inflate(data)


# ---------------------------------------------------------------------------
# Replies


def reply_of(tree, message_id=3):
    return wc.Reply(wc.Header(1, 0, 0, message_id, 0), wc.encode_tree(tree))


def test_a_value_reply_yields_its_value_and_ignores_further_children():
    assert reply_of(List(Int32(100), Int64(42))).result() == Int64(42)
    assert reply_of(List(Int32(100), String("x"), Int32(1))).result() == String("x")


def test_a_remote_exception_reply_raises_its_names_and_message():
    packed = List(String("DomainError", "InProgressError", "ConfigAttemptedDuringRun"), String("port busy"))
    with pytest.raises(wc.RemoteError) as caught:
        reply_of(List(Int32(101), packed)).result()
    assert caught.value.type_names == ("DomainError", "InProgressError", "ConfigAttemptedDuringRun")
    assert caught.value.name == "ConfigAttemptedDuringRun"
    assert caught.value.message == "port busy"


def test_another_result_code_raises_bad_result_code():
    with pytest.raises(wc.BadResultCode) as caught:
        reply_of(List(Int32(102), List())).result()
    assert caught.value.code == 102


MALFORMED_REPLIES = [
    ("code without value", List(Int32(100))),
    ("code of the wrong kind", List(Int64(100), List())),
    ("code without element", List(Int32(), List())),
    ("not a list", Int32(100)),
]


@pytest.mark.parametrize("name, tree", MALFORMED_REPLIES, ids=[row[0] for row in MALFORMED_REPLIES])
def test_malformed_reply_trees_are_refused(name, tree):
    with pytest.raises(wc.ProtocolError):
        reply_of(tree)


def test_a_malformed_remote_exception_is_a_protocol_error():
    with pytest.raises(wc.ProtocolError):
        reply_of(List(Int32(101), List(String("TechnicalError")))).result()


# ---------------------------------------------------------------------------
# The connection, against a peer socket driven by the test


class Peer:
    """The server end of a client's socket, driven by hand."""

    def __init__(self, sock):
        self.socket = sock
        self.buffer = b""

    def read_request(self):
        """(message id, command name, argument tree) of the next request."""
        while len(self.buffer) < wc.HEADER_BYTES or len(self.buffer) < wc.decode_header(self.buffer).total_length:
            chunk = self.socket.recv(65536)
            assert chunk, "client closed the connection"
            self.buffer += chunk
        length = wc.decode_header(self.buffer).total_length
        header, payload = wc.decode_frame(self.buffer[:length])
        self.buffer = self.buffer[length:]
        tree = wc.decode_tree(payload)
        return header.message_id, tree[0].text, tree[1]

    def sendall(self, data):
        self.socket.sendall(data)


@pytest.fixture
def connection():
    """A client and the server end of its socket."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        client = wc.WireClient("127.0.0.1", listener.getsockname()[1])
        peer, _ = listener.accept()
        peer.settimeout(wc.PATIENCE_SECONDS)
        with peer, client:
            yield client, Peer(peer)


def reply_frame(message_id, code, value):
    return wc.encode_frame(wc.encode_tree(List(Int32(code), value)), message_id)


def test_pipelined_replies_are_matched_by_id_whatever_their_order(connection):
    client, peer = connection
    sent = [client.send("Echo", Int64(n)) for n in range(3)]
    received = [peer.read_request() for _ in sent]
    assert [request[0] for request in received] == sent
    assert len(set(sent)) == 3
    big = String(b"z" * 50000)
    for message_id, _, args in reversed(received):
        peer.sendall(reply_frame(message_id, 100, big if args.value == 1 else args))
    assert client.reply(sent[0]).result() == Int64(0)
    second = client.reply(sent[1])
    assert second.compressed and second.result() == big
    assert client.reply(sent[2]).result() == Int64(2)


def test_a_reply_split_across_waits_is_assembled(connection):
    client, peer = connection
    message_id = client.send("Echo")
    peer.read_request()
    frame = reply_frame(message_id, 100, String("done"))
    peer.sendall(frame[:5])
    assert not client.received(message_id)
    with pytest.raises(TimeoutError):
        client.reply(message_id, timeout=0)
    peer.sendall(frame[5:])
    assert client.reply(message_id).result() == String("done")


def test_a_closed_connection_delivers_what_arrived_then_fails_every_call(connection):
    client, peer = connection
    first, second = client.send("A"), client.send("B")
    peer.read_request()
    peer.read_request()
    peer.sendall(reply_frame(first, 100, List()))
    peer.socket.shutdown(socket.SHUT_WR)
    with pytest.raises(wc.ConnectionClosed):
        client.reply(second)
    assert client.reply(first).result() == List()
    with pytest.raises(wc.ConnectionClosed):
        client.send("C")


def test_a_faulty_header_from_the_peer_fails_the_connection(connection):
    client, peer = connection
    message_id = client.send("A")
    peer.sendall(header(version=2, message_id=message_id))
    with pytest.raises(wc.ProtocolError, match="unsupported version"):
        client.reply(message_id)
    with pytest.raises(wc.ProtocolError):
        client.send("B")
