"""Fixtures of the fault matrix (matrix.py)."""

import pytest

import matrix


@pytest.fixture
def matrix_fixtures(bm, start_sim, tmp_path):
    """What run_matrix needs: the module, simulators started for the test and
    stopped after it, and a folder for their configuration files."""
    return matrix.Fixtures(bm, start_sim, tmp_path)
