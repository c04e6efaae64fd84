"""The simulator's frames, checked byte for byte by the independent wire client:
compression both ways and at the threshold, header handling, undecodable requests."""

import os
import zlib

import pytest

import wireclient as wc
from wireclient import Int32, Int64, List, String

TRUNK_INTERFACE = Int64(3)


def test_long_requests_round_trip_compressed_or_not(sim):
    cases = [
        ("compressible", b"a" * 20000, True),
        ("incompressible", os.urandom(20000), False),
    ]
    for name, identity, compressible in cases:
        payload = wc.encode_tree(wc.request_tree("Port.Create", List(TRUNK_INTERFACE, String(identity))))
        request = wc.encode_frame(payload, 77)
        assert wc.decode_header(request).compressed == compressible, name
        sim.client.send_frame(request)
        port = sim.client.reply(77).result()

        # The owner text comes back in a reply as long as the request.
        listing = sim.client.reply(sim.client.send("Sim.State.Ports"))
        assert listing.compressed == compressible, name
        assert [entry[:3] for entry in listing.result()] == [(port, TRUNK_INTERFACE, String(identity))], name
        sim.client.call("Port.Destroy", List(port))


def _replace_text(tree, old, new):
    if tree.kind == wc.LIST:
        return List(*(_replace_text(child, old, new) for child in tree))
    if tree.kind == wc.STRING:
        return String(*(new if value == old else value for value in tree))
    return tree


def test_replies_are_compressed_from_10000_payload_bytes_on(sim):
    # A reply whose size the test controls to the byte: the users of the server,
    # with one port whose owner text is chosen to fill the reply.
    client = sim.client
    marker = b"size-probe"
    probe = client.call("Port.Create", List(TRUNK_INTERFACE, String(marker)))
    template = client.reply(client.send("Server.GetUsers")).tree
    client.call("Port.Destroy", List(probe))

    def reply_with(identity):
        return _replace_text(template, marker, identity)

    for size, compressed in [(wc.COMPRESSION_MIN_PAYLOAD_BYTES - 1, False), (wc.COMPRESSION_MIN_PAYLOAD_BYTES, True)]:
        # Length prefixes grow by a byte or two with the text; look just below the guess.
        guess = size - len(wc.encode_tree(reply_with(b"")))
        length = next(n for n in range(guess, guess - 8, -1) if len(wc.encode_tree(reply_with(b"u" * n))) == size)
        identity = b"u" * length
        port = client.call("Port.Create", List(TRUNK_INTERFACE, String(identity)))
        reply = client.reply(client.send("Server.GetUsers"))
        assert len(reply.payload) == size
        assert reply.compressed == compressed, size
        assert reply.tree == reply_with(identity)
        if not compressed:
            assert reply.header.total_length == size + wc.HEADER_BYTES
        client.call("Port.Destroy", List(port))


def _frame(payload, flags, message_id, compress=False):
    body = zlib.compress(payload) if compress else payload
    return wc.HEADER.pack(1, flags, 0, message_id, len(body) + wc.HEADER_BYTES) + body


def test_the_reader_honours_flag_bit_0_alone_and_echoes_the_message_id(sim):
    payload = wc.encode_tree(wc.request_tree("Server.GetVersion"))
    frames = [
        ("plain", 0x00, False, 5),
        ("compressed although short", 0x01, True, 6),
        ("other flag bits set", 0x02, False, 7),
        ("compressed with other flag bits", 0x03, True, 8),
        ("largest message id", 0x00, False, 0xFFFFFFFF),
    ]
    expected = sim.client.call("Server.GetVersion")
    for name, flags, compress, message_id in frames:
        sim.client.send_frame(_frame(payload, flags, message_id, compress))
        reply = sim.client.reply(message_id)
        assert (reply.code, reply.value) == (wc.RESULT_VALUE, expected), name


FAULTY_FRAMES = [
    ("version 2", wc.HEADER.pack(2, 0, 0, 1, 20) + b"\x00" * 8),
    ("options set", wc.HEADER.pack(1, 0, 1, 1, 20) + b"\x00" * 8),
    ("longer than any frame", wc.HEADER.pack(1, 0, 0, 1, wc.MAX_FRAME_BYTES + 1) + b"\x00" * 8),
    ("shorter than its header", wc.HEADER.pack(1, 0, 0, 1, wc.HEADER_BYTES - 1) + b"\x00" * 8),
    ("marked compressed but no zlib stream", wc.HEADER.pack(1, 1, 0, 1, wc.HEADER_BYTES + 4) + b"junk"),
]


@pytest.mark.parametrize("name, frame", FAULTY_FRAMES, ids=[row[0] for row in FAULTY_FRAMES])
def test_a_faulty_frame_closes_only_its_connection_without_reply(sim, name, frame):
    victim = sim.connect()
    victim.send_frame(frame)
    victim.wait_closed()
    assert not victim.received(1)
    assert sim.client.call("Server.GetVersion").kind == wc.STRING


UNDECODABLE_REQUESTS = [
    ("not a PbMessage", b"\xff\xff\xff"),
    ("request without arguments", wc.encode_tree(List(String("Server.GetVersion")))),
    ("name that is not a STRING", wc.encode_tree(List(Int32(5), List()))),
    ("request that is not a LIST", wc.encode_tree(String("Server.GetVersion"))),
]


@pytest.mark.parametrize("name, payload", UNDECODABLE_REQUESTS, ids=[row[0] for row in UNDECODABLE_REQUESTS])
def test_an_undecodable_request_gets_a_technical_error_and_the_connection_stays(sim, name, payload):
    client = sim.client
    client.send_frame(_frame(payload, 0, 41))
    with pytest.raises(wc.RemoteError) as refused:
        client.reply(41).result()
    assert refused.value.type_names == ("TechnicalError",)
    assert client.call("Server.GetVersion").kind == wc.STRING
