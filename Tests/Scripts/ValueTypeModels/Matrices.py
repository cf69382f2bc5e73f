"""Expected values of the Matrices checks."""


def expected():
    return {}
