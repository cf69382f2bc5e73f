using System;
using System.Collections.Generic;
using QueltEngine;

// The C# that docs/Scripting.md says the builder's compiler takes (C# 7.0
// as Mono's mcs reads it), each form used as a card game would and checked
// at run time.
public class Card
{
    public Card(int rank, string suit) { Rank = rank; Suit = suit; }
    public int Rank { get; }
    public string Suit { get; }
    public int Points { get; set; } = 1;
    public bool IsFace => Rank > 10;
    public override string ToString() => $"{Rank} of {Suit}";
}

public class Dealer : MonoBehaviour
{
    Card held;

    static (int count, string first) Deal(List<Card> hand) => (hand.Count, hand[0].ToString());

    static string Describe(object thing)
    {
        if (thing is Card card)
            return "card " + card.Rank;
        if (thing is int number)
            return "number " + number;
        return "other";
    }

    static string Named(string suit) => suit ?? throw new ArgumentNullException(nameof(suit));

    void Start()
    {
        var hand = new List<Card> { new Card(12, "hearts"), new Card(3, "spades") };
        Check.Text("interpolation", $"{hand.Count} cards, first {hand[0]}");
        Check.Text("nameof", nameof(hand) + " " + nameof(Card.Rank));
        Check.That("null_conditional", held?.Rank ?? -1);
        Check.That("null_conditional_length", held?.Suit?.Length == null);
        Check.That("expression_bodied", hand[0].IsFace && !hand[1].IsFace);
        Check.That("auto_property_initialiser", hand[1].Points);
        var (count, first) = Deal(hand);
        Check.Text("tuple", count + " " + first);
        Check.That("tuple_names", Deal(hand).count);
        Check.That("out_var", int.TryParse("42", out var parsed) ? parsed : 0);
        Check.That("out_discard", int.TryParse("x", out _));
        Check.Text("is_pattern", Describe(hand[1]) + ", " + Describe(7) + ", " + Describe("seven"));
        try
        {
            Named(null);
        }
        catch (ArgumentNullException e)
        {
            Check.Text("throw_expression", e.ParamName);
        }
        Check.That("binary_literal", 0b1010_1010);
        // mcs reads a separator in a decimal literal wrongly: the digit
        // after it counts twice (docs/Scripting.md says so).
        Check.That("decimal_digit_separator", 1_000);
        int score = 5;
        ref int slot = ref score;
        slot = 9;
        Check.That("ref_local", score);
        var ranks = new Dictionary<string, int> { ["ace"] = 14, ["king"] = 13 };
        Check.That("index_initialiser", ranks["king"]);
        try
        {
            throw new InvalidOperationException("empty deck");
        }
        catch (InvalidOperationException e) when (e.Message == "empty deck")
        {
            Check.Text("exception_filter", e.Message);
        }
    }

    void Update()
    {
        Application.Quit();
    }
}
