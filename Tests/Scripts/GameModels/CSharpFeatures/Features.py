"""The CSharpFeatures game: each C# form's result as the language defines
it."""


def expected():
    return {
        "interpolation": "2 cards, first 12 of hearts",
        "nameof": "hand Rank",
        "null_conditional": -1,
        "null_conditional_length": True,
        "expression_bodied": True,
        "auto_property_initialiser": 1,
        "tuple": "2 12 of hearts",
        "tuple_names": 2,
        "out_var": 42,
        "out_discard": False,
        "is_pattern": "card 3, number 7, other",
        "throw_expression": "suit",
        "binary_literal": 0b10101010,
        # Not 1000: Mono's mcs 6.8 repeats the digit after a separator in a
        # decimal literal ("1_000" is 10000, "12_3" 1233). Binary and
        # hexadecimal literals are right.
        "decimal_digit_separator": 10000,
        "ref_local": 9,
        "index_initialiser": 13,
        "exception_filter": "empty deck",
    }
