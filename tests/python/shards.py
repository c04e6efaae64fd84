"""Runs one share of the collected tests, so that several ctest entries can run
the suite side by side (tests/python/CMakeLists.txt): `-p shards --shard I/N`
keeps the tests whose id hashes to I of N, 0 <= I < N. A test keeps its share
however the suite grows, and the slow rows of one table (the fault matrix's
late replies, one in every four of its rows) land in different shares."""

import zlib

import pytest


def pytest_addoption(parser):
    parser.addoption("--shard", metavar="I/N", help="run only the tests whose id hashes to I of N shares")


def parse_shard(text):
    try:
        index, count = (int(part) for part in text.split("/"))
    except ValueError:
        raise pytest.UsageError(f"--shard takes I/N, not {text!r}") from None
    if not 0 <= index < count:
        raise pytest.UsageError(f"--shard {text}: I must be at least 0 and less than N")
    return index, count


def share_of(node_id, count):
    return zlib.crc32(node_id.encode()) % count


def pytest_configure(config):
    text = config.getoption("shard")
    config.shard = None if text is None else parse_shard(text)


def pytest_collection_modifyitems(config, items):
    if config.shard is None:
        return
    index, count = config.shard
    kept = [item for item in items if share_of(item.nodeid, count) == index]
    dropped = [item for item in items if share_of(item.nodeid, count) != index]
    if dropped:
        config.hook.pytest_deselected(items=dropped)
    items[:] = kept
