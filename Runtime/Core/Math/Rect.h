#pragma once
// Rectangle by corner and size (x, y, width, height), for float ("Rectf")
// and int ("RectInt"). Plain value type, any thread.

#include "Runtime/Core/Math/Vector2f.h"

#include <algorithm>
#include <type_traits>

template <typename T> class RectT
{
public:
    T x;
    T y;
    T width;
    T height;

    constexpr RectT() : x(0), y(0), width(0), height(0) {}
    constexpr RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    T GetRight() const { return x + width; }
    T GetBottom() const { return y + height; }
    T GetXMax() const { return x + width; }
    T GetYMax() const { return y + height; }
    // Move one edge, keeping the opposite one.
    void SetLeft(T v)
    {
        T right = GetRight();
        x = v;
        width = right - x;
    }
    void SetTop(T v)
    {
        T bottom = GetBottom();
        y = v;
        height = bottom - y;
    }
    void SetRight(T v) { width = v - x; }
    void SetBottom(T v) { height = v - y; }

    Vector2f GetPosition() const { return Vector2f(float(x), float(y)); }
    Vector2f GetSize() const { return Vector2f(float(width), float(height)); }
    Vector2f GetCenterPos() const { return Vector2f(float(x) + float(width) / 2.0f, float(y) + float(height) / 2.0f); }

    void Move(T dx, T dy)
    {
        x += dx;
        y += dy;
    }
    void Scale(T sx, T sy)
    {
        x *= sx;
        width *= sx;
        y *= sy;
        height *= sy;
    }
    void Reset() { x = y = width = height = 0; }

    // Half-open: the right and bottom edges are outside.
    bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool Contains(const Vector2f& p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    // Closed: touching rectangles intersect.
    bool Intersects(const RectT& o) const
    {
        return o.x + o.width >= x && x + width >= o.x && o.y + o.height >= y && y + height >= o.y;
    }

    // Shrinks this to its overlap with other; no overlap gives zero size.
    void Clamp(const RectT& other)
    {
        const T right = std::min(GetRight(), other.GetRight());
        const T bottom = std::min(GetBottom(), other.GetBottom());
        x = std::max(x, other.x);
        y = std::max(y, other.y);
        width = std::max(right - x, T(0));
        height = std::max(bottom - y, T(0));
    }

    bool IsEmpty() const
    {
        if constexpr (std::is_floating_point_v<T>)
            return width <= T(0.00001) || height <= T(0.00001);
        else
            return width <= 0 || height <= 0;
    }

    // Exact; a NaN field makes rectangles unequal.
    bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const RectT& r) const { return !(*this == r); }

    static const char* GetTypeString()
    {
        if constexpr (std::is_same_v<T, float>)
            return "Rectf";
        else
            return "RectInt";
    }
};

using Rectf = RectT<float>;
using RectInt = RectT<int>;
