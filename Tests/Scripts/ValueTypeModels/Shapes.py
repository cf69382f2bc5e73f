"""Expected values of the Shapes checks."""


def expected():
    return {}
