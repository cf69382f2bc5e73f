#pragma once
// The visibleIf evaluator: an input's visibility expression over the
// material's other inputs, tokenised, put in reverse Polish order by a
// shunting-yard pass and evaluated on a stack. Every problem is logged and
// the answer then falls back to visible. Parsed on every call; runs on the
// caller's thread and reads the inputs without locking.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <deque>

class ProceduralMaterial;
struct SubstanceInput;

struct VisibleIfToken
{
    enum Kind : int32_t
    {
        kBoolean = 0,
        kNumber = 1,
        kInput = 2,
        kOperator = 3,
    };
    Kind kind = kBoolean;
    union
    {
        uint8_t boolean;
        float number;
        int32_t code; // operator code, or the component code of an input
    };
    const SubstanceInput* input = nullptr;

    VisibleIfToken() : code(0) {}
    static VisibleIfToken Boolean(bool b);
    static VisibleIfToken Number(float f);
    static VisibleIfToken Operator(int code);
};

enum VisibleIfOperator
{
    kVisibleIfOr = 0,
    kVisibleIfAnd = 1,
    kVisibleIfEqual = 2,
    kVisibleIfNotEqual = 3,
    kVisibleIfGreater = 4,
    kVisibleIfGreaterEqual = 5,
    kVisibleIfLess = 6,
    kVisibleIfLessEqual = 7,
    kVisibleIfAdd = 8,
    kVisibleIfSubtract = 9,
    kVisibleIfMultiply = 10,
    kVisibleIfDivide = 11,
    kVisibleIfNegate = 12,
    kVisibleIfPlus = 13,
    kVisibleIfNot = 14,
    kVisibleIfOpen = 15,
    kVisibleIfClose = 16,
    kVisibleIfComponentX = 17,
};

typedef std::deque<VisibleIfToken> VisibleIfQueue;

// False at the end of the text or on an error (error tells which).
bool VisibleIfNextToken(const char* text, const ProceduralMaterial& material, VisibleIfToken& token, int& consumed,
                        bool& error);
VisibleIfQueue VisibleIfToRPN(const QueltStr& text, const ProceduralMaterial& material);
bool VisibleIfEvaluate(const VisibleIfQueue& queue);
bool VisibleIfTokenToBool(const VisibleIfToken& token);
float VisibleIfTokenToFloat(const VisibleIfToken& token);
