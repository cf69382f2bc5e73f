using System;
using System.Collections.Generic;
using System.Linq;
using QueltEngine;

// An inventory kept the way game code keeps one: generic collections of
// mscorlib, System.dll and System.Core.dll, LINQ and delegates.
public class Inventory : MonoBehaviour
{
    class Item
    {
        public string name;
        public int weight;
        public Item(string name, int weight) { this.name = name; this.weight = weight; }
    }

    readonly List<Item> items = new List<Item>();

    void Start()
    {
        items.Add(new Item("sword", 7));
        items.Add(new Item("shield", 9));
        items.Add(new Item("potion", 1));
        items.Add(new Item("potion", 1));
        items.Add(new Item("bow", 4));

        Func<Item, bool> heavy = i => i.weight > 3;
        Check.That("linq.heavyCount", items.Count(heavy));
        Check.That("linq.totalWeight", items.Sum(i => i.weight));
        Check.Text("linq.byWeight", string.Join(",", items.OrderBy(i => i.weight).ThenBy(i => i.name).Select(i => i.name).ToArray()));
        Check.That("linq.distinctNames", items.Select(i => i.name).Distinct().Count());
        Check.That("linq.anyLight", items.Any(i => i.weight < 2));
        Check.That("linq.averageWeight", (float)items.Average(i => i.weight));
        Check.Text("linq.firstHeavy", items.First(heavy).name);

        var unique = new HashSet<string>(items.Select(i => i.name));
        Check.That("set.count", unique.Count);
        Check.That("set.addsPotionAgain", unique.Add("potion"));

        var queue = new Queue<int>(new[] { 3, 1, 4 });
        queue.Enqueue(1);
        Check.That("queue.dequeue", queue.Dequeue());
        var stack = new Stack<string>();
        stack.Push("a");
        stack.Push("b");
        Check.Text("stack.pop", stack.Pop());
        var sorted = new SortedDictionary<string, int>();
        foreach (Item item in items)
            sorted[item.name] = sorted.ContainsKey(item.name) ? sorted[item.name] + 1 : 1;
        Check.Text("sorted.keys", string.Join(",", sorted.Keys.ToArray()));
        var linked = new LinkedList<int>(Enumerable.Range(1, 4));
        linked.AddFirst(0);
        Check.That("linked.sum", linked.Sum());
        Action<int> addWeight = w => items.Add(new Item("arrow", w));
        addWeight(2);
        Check.That("action.count", items.Count);
        Check.Text("groups", string.Join(";", items.GroupBy(i => i.weight > 3).Select(g => g.Key + ":" + g.Count()).ToArray()));
        Application.Quit();
    }
}
