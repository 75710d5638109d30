"""A plain word when a run collects no test."""

import pytest


def pytest_sessionfinish(session, exitstatus):
    if exitstatus == pytest.ExitCode.NO_TESTS_COLLECTED:
        print(f"\nno test was collected from {session.config.args}: this run proves nothing and fails")
