"""Expected values of the Colors checks."""


def expected():
    return {}
