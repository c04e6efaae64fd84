"""Amounts and times as scripts build and read them."""

import pytest

# (constructor, argument, getter, expected)
CONVERSIONS = [
    ("DataSize", 1536, "BytesGet", 1536),
    ("DataSize", 1536, "KibiBytesGet", 1.5),
    ("DataSize", 3 * 2**20, "MebiBytesGet", 3.0),
    ("DataSize", -(2**31), "GibiBytesGet", -2.0),
    ("DataSize", 2**62, "BytesGet", 2**62),
    ("Duration", 2500, "MicrosecondsGet", 2.5),
    ("Duration", 1500000, "MillisecondsGet", 1.5),
    ("Duration", -(2**63), "NanosecondsGet", -(2**63)),
]


@pytest.mark.parametrize("kind, argument, getter, expected", CONVERSIONS)
def test_value_conversions(bm, kind, argument, getter, expected):
    assert getattr(getattr(bm, kind)(argument), getter)() == expected


def test_rate_of_a_size_over_a_duration(bm):
    rate = bm.DataRate(bm.DataSize(125000000), bm.Duration(1000000000))
    assert (rate.ByteRateGet(), rate.BitRateGet(), rate.MbpsGet(), rate.bitrate()) == (1.25e8, 1e9, 1000.0, 1e9)


def test_values_compare_by_count_and_print_their_text(bm):
    assert bm.DataSize(5) == bm.DataSize(5) and bm.DataSize(-1) < bm.DataSize(0)
    assert bm.Duration(7) == bm.Duration(7) and not bm.Duration(8) < bm.Duration(7)
    assert sorted([bm.Duration(3), bm.Duration(-4), bm.Duration(0)], key=lambda d: d.NanosecondsGet())[0] == \
        bm.Duration(-4)
    size = bm.DataSize(1536)
    assert str(size) == size.toString() == "1.50 KiB"


def test_millisecond_conversions(bm):
    assert bm.TimeConvertor.MillisecondsIntToNanoseconds(1500) == 1500000000
    assert bm.TimeConvertor.MillisecondsLongToNanoseconds(2**40) == 2**40 * 1000000
