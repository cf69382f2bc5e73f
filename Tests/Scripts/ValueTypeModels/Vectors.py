"""Expected values of the Vectors checks."""


def expected():
    return {}
