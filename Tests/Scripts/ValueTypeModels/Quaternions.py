"""Expected values of the Quaternions checks."""


def expected():
    return {}
