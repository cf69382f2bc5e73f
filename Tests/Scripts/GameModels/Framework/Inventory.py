"""The inventory's figures, worked out from its items."""


def expected():
    items = [("sword", 7), ("shield", 9), ("potion", 1), ("potion", 1), ("bow", 4)]
    heavy = [n for n, w in items if w > 3]
    after = items + [("arrow", 2)]
    groups = {}
    for n, w in after:
        groups.setdefault(w > 3, []).append(n)
    # Groups in the order their keys first appear.
    order = []
    for n, w in after:
        if (w > 3) not in order:
            order.append(w > 3)
    return {
        "linq.heavyCount": len(heavy),
        "linq.totalWeight": sum(w for _, w in items),
        "linq.byWeight": ",".join(n for n, w in sorted(items, key=lambda i: (i[1], i[0]))),
        "linq.distinctNames": len(set(n for n, _ in items)),
        "linq.anyLight": any(w < 2 for _, w in items),
        "linq.averageWeight": sum(w for _, w in items) / len(items),
        "linq.firstHeavy": heavy[0],
        "set.count": len(set(n for n, _ in items)),
        "set.addsPotionAgain": False,
        "queue.dequeue": 3,
        "stack.pop": "b",
        "sorted.keys": ",".join(sorted(set(n for n, _ in items))),
        "linked.sum": sum(range(0, 5)),
        "action.count": len(after),
        "groups": ";".join("%s:%d" % ("True" if k else "False", len(groups[k])) for k in order),
    }
