"""Expected values of the Mathf checks."""


def expected():
    return {}
