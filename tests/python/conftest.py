import pytest


@pytest.fixture(scope="session")
def t3():
    import tavrin3

    return tavrin3
