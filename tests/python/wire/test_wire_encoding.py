"""The C++ value-tree encoding agrees byte for byte with an independent protobuf
encoder (pure-Python backend) of the same schema, in both directions."""

import random
import struct

import pytest

# A tree is (kind, values): "L" children, "I" int32, "J" int64, "D" doubles given
# by their 64-bit patterns, "S" byte strings.

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


def describe(tree):
    kind, values = tree
    if kind == "L":
        parts = [describe(child) for child in values]
    elif kind == "D":
        parts = [f"{bits:016x}" for bits in values]
    elif kind == "S":
        parts = [value.hex() if value else "-" for value in values]
    else:
        parts = [str(value) for value in values]
    return " ".join([kind, str(len(values))] + parts)


def to_message(pb2, tree, message=None):
    message = message if message is not None else pb2.PbMessage()
    kind, values = tree
    if kind == "L":
        message.type = pb2.PbMessage.LIST
        for child in values:
            to_message(pb2, child, message.list.add())
    elif kind == "I":
        message.type = pb2.PbMessage.INT32
        message.int32Value.extend(values)
    elif kind == "J":
        message.type = pb2.PbMessage.INT64
        message.int64Value.extend(values)
    elif kind == "D":
        message.type = pb2.PbMessage.DOUBLE
        message.doubleValue.extend(struct.unpack("<d", struct.pack("<Q", bits))[0] for bits in values)
    else:
        message.type = pb2.PbMessage.STRING
        message.stringValue.extend(values)
    return message


def encode(pb2, tree):
    return to_message(pb2, tree).SerializeToString()


def double_bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


NOTABLE_TREES = [
    ("I", [5]),
    ("I", []),
    ("I", [INT32_MIN, -1, 0, INT32_MAX]),
    ("J", [INT64_MIN, -1, 0, INT64_MAX]),
    ("D", [double_bits(1.5), double_bits(-0.0), double_bits(float("inf")), double_bits(float("-inf")),
           0x7FF8000000000123, 1]),
    ("S", []),
    ("S", [b""]),
    ("S", [b"\x00\xff", b"", b"text"]),
    ("L", []),
    ("L", [("S", [b"ab"]), ("J", [-1])]),
    ("L", [("L", [("L", [])]), ("I", []), ("S", [b"\x00" * 300])]),
    ("S", [bytes(range(256)) * 40]),
    ("I", list(range(-1000, 1000))),
]

# Encodings written down with the wire format, checked against the Python encoder.
DOCUMENTED_ENCODINGS = [
    (("I", [5]), "08 02 1A 01 05"),
    (("I", []), "08 02"),
    (("D", [double_bits(1.5)]), "08 04 2A 08 00 00 00 00 00 00 F8 3F"),
    (("L", [("S", [b"ab"]), ("J", [-1])]),
     "08 01 12 06 08 05 32 02 61 62 12 0E 08 03 22 0A FF FF FF FF FF FF FF FF FF 01"),
    (("S", [b""]), "08 05 32 00"),
]


def random_tree(rng, depth=0):
    kind = rng.choice("LIJDS" if depth < 4 else "IJDS")
    count = rng.choice([0, 1, 1, 2, 3, 7, 40])
    if kind == "L":
        return ("L", [random_tree(rng, depth + 1) for _ in range(min(count, 5))])
    if kind == "I":
        return ("I", [rng.choice([rng.randint(INT32_MIN, INT32_MAX), rng.randint(-200, 200)]) for _ in range(count)])
    if kind == "J":
        return ("J", [rng.choice([rng.randint(INT64_MIN, INT64_MAX), rng.randint(-200, 200)]) for _ in range(count)])
    if kind == "D":
        # Any bit pattern but signalling NaNs, which a float round trip may quiet.
        values = []
        while len(values) < count:
            bits = rng.getrandbits(64)
            exponent_all_ones = (bits >> 52) & 0x7FF == 0x7FF
            if not (exponent_all_ones and bits & 0xFFFFFFFFFFFFF and not bits & (1 << 51)):
                values.append(bits)
        return ("D", values)
    return ("S", [rng.randbytes(rng.choice([0, 1, 5, 200])) for _ in range(count)])


@pytest.fixture(scope="module")
def trees():
    rng = random.Random(20240521)
    return NOTABLE_TREES + [random_tree(rng) for _ in range(400)]


def test_the_independent_encoder_gives_the_documented_bytes(pb_message_pb2):
    for tree, hex_bytes in DOCUMENTED_ENCODINGS:
        assert encode(pb_message_pb2, tree) == bytes.fromhex(hex_bytes), describe(tree)


def test_trees_encode_to_the_same_bytes(pb_message_pb2, encode_tree, trees):
    produced = encode_tree([describe(tree) for tree in trees])
    for tree, hex_bytes in zip(trees, produced):
        assert hex_bytes == encode(pb_message_pb2, tree).hex(), describe(tree)


def test_independently_encoded_bytes_decode_to_the_same_trees(pb_message_pb2, encode_tree, trees):
    decoded = encode_tree([encode(pb_message_pb2, tree).hex() for tree in trees], decode=True)
    for tree, description in zip(trees, decoded):
        assert description == describe(tree)


def python_accepts(pb2, data):
    from google.protobuf.message import DecodeError

    message = pb2.PbMessage()
    try:
        message.MergeFromString(data)
    except DecodeError:
        return False
    # The Python parser leaves the required-field check to the caller.
    return message.IsInitialized()


def test_bytes_the_independent_parser_refuses_are_refused(pb_message_pb2, encode_tree):
    malformed = {
        "empty": "",
        "type outside the enumeration": "0806",
        "nested message without type": "08011202080212" + "00",
        "packed block past the end": "08021a0501",
        "string past the end": "0805320361",
        "end-group tag": "08020c",
    }
    for name, hex_bytes in malformed.items():
        assert not python_accepts(pb_message_pb2, bytes.fromhex(hex_bytes)), name
    assert encode_tree(list(malformed.values()), decode=True) == ["error: Failed to deserialize message."] * len(
        malformed
    )
