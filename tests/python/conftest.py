"""A plain word when a run collects no test; the kelpor-match the tests compare with."""

import os

import pytest


def pytest_sessionfinish(session, exitstatus):
    if exitstatus == pytest.ExitCode.NO_TESTS_COLLECTED:
        print(f"\nno test was collected from {session.config.args}: this run proves nothing and fails")


@pytest.fixture(scope="session")
def kelpor_match():
    """The command whose output is the engine's own: KELPOR_MATCH, which CTest sets."""
    path = os.environ.get("KELPOR_MATCH")
    if not path or not os.access(path, os.X_OK):
        pytest.fail(f"KELPOR_MATCH={path!r} names no kelpor-match to compare with")
    return path
