/*
 * Turns a visibility expression into a yes or no in three steps. VisibleIfNextToken cuts one token
 * at a time from the text, VisibleIfToRPN reorders the tokens into a postfix queue, and
 * VisibleIfEvaluate runs that queue on a value stack. Input tokens carry a pointer to the
 * material's input and are read during evaluation, so the inputs must stay in place until the
 * queue has been used. A parse error still returns the part queued so far, which is then
 * evaluated, while an evaluation error gives true.
 */
#include "Runtime/ProceduralMaterials/VisibleIf.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// The kind tells which union member is live. Boolean, number and code share storage, so a reader
// must test kind before reading one of them.
VisibleIfToken VisibleIfToken::Boolean(bool b)
{
    VisibleIfToken t;
    t.kind = kBoolean;
    t.code = 0;
    t.boolean = b ? 1 : 0;
    return t;
}

VisibleIfToken VisibleIfToken::Number(float f)
{
    VisibleIfToken t;
    t.kind = kNumber;
    t.number = f;
    return t;
}

VisibleIfToken VisibleIfToken::Operator(int code)
{
    VisibleIfToken t;
    t.kind = kOperator;
    t.code = code;
    return t;
}

namespace
{
const char kVisibleIfPrefix[] = "ProceduralInput VisibleIf evaluator error: ";

// For fixed messages; the prefix is added here, whereas the formats given to
// LogVisibleIfErrorLimited already contain it.
void LogVisibleIfError(const char* message)
{
    ErrorString((QueltStr(kVisibleIfPrefix) + message).c_str());
}

// The two messages that quote the text are cut to 1023 bytes.
void LogVisibleIfErrorLimited(const char* format, const char* a, const char* b)
{
    char buffer[1024];
    // With b the format holds a %c and a %s, so a is passed as its first character. Without b its
    // one %s takes the whole of a.
    if (b != nullptr)
        std::snprintf(buffer, sizeof(buffer), format, *a, b);
    else
        std::snprintf(buffer, sizeof(buffer), format, a);
    ErrorString(buffer);
}

// Indexed by operator code, so the table must keep the order of VisibleIfOperator. A higher number
// binds tighter: add (8) gives 4 and multiply (10) gives 5, hence "1 + 2 * 3" multiplies first. A
// code outside the table gives 0.
int Precedence(int code)
{
    static const int kPrecedence[] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 8, 8};
    return code >= 0 && code < int(sizeof(kPrecedence) / sizeof(kPrecedence[0])) ? kPrecedence[code] : 0;
}

bool IsPrefixUnary(int code)
{
    return code == kVisibleIfNegate || code == kVisibleIfPlus || code == kVisibleIfNot;
}

// A linear search in which the first of several equal names wins. The result points at the
// material's own input and ends up in the token.
const SubstanceInput* FindInput(const ProceduralMaterial& material, const char* name)
{
    for (const SubstanceInput& input : material.GetInputs())
        if (input.name == name)
            return &input;
    return nullptr;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

// Tries the token forms in a fixed order, and the first that matches wins. The %n counts start at
// text, so consumed includes leading white space and the caller can simply add it to its position.
// Use token and consumed only after a true result; a false result with error unset is the normal
// end.
bool VisibleIfNextToken(const char* text, const ProceduralMaterial& material, VisibleIfToken& token, int& consumed,
                        bool& error)
{
    error = false;
    char one[2] = {0, 0};
    int n = 0;
    // 1. A sign is always an operator.
    if (std::sscanf(text, " %1s%n", one, &n) == 1)
    {
        // Must come before the number step, because %f would take the sign too: "1 -2" would
        // become two numbers with no operator between them. The result is the binary code;
        // VisibleIfToRPN turns it into a prefix operator where needed.
        if (one[0] == '+' || one[0] == '-')
        {
            token = VisibleIfToken::Operator(one[0] == '+' ? kVisibleIfAdd : kVisibleIfSubtract);
            consumed = n;
            return true;
        }
    }
    else
        return false; // only white space left
    // 2. A number.
    float number = 0.0f;
    n = 0;
    if (std::sscanf(text, " %f%n", &number, &n) == 1 && n > 0)
    {
        token = VisibleIfToken::Number(number);
        consumed = n;
        return true;
    }
    // 3. Two-character operators.
    char two[3] = {0, 0, 0};
    n = 0;
    if (std::sscanf(text, " %2s%n", two, &n) == 1 && std::strlen(two) == 2)
    {
        // Tested before the single characters, otherwise "<=" would be read as "<" followed by an
        // unknown "=". A pair missing from this table, such as "!!", falls through and is taken
        // one character at a time.
        static const struct
        {
            const char* text;
            int code;
        } kTwo[] = {{"||", kVisibleIfOr},       {"&&", kVisibleIfAnd},          {"==", kVisibleIfEqual},
                    {"!=", kVisibleIfNotEqual}, {">=", kVisibleIfGreaterEqual}, {"<=", kVisibleIfLessEqual}};
        for (const auto& op : kTwo)
            if (std::strcmp(two, op.text) == 0)
            {
                token = VisibleIfToken::Operator(op.code);
                consumed = n;
                return true;
            }
    }
    // 4. One-character operators.
    n = 0;
    if (std::sscanf(text, " %1s%n", one, &n) == 1)
    {
        static const struct
        {
            char c;
            int code;
        } kOne[] = {{'!', kVisibleIfNot},    {'(', kVisibleIfOpen},  {'[', kVisibleIfOpen},
                    {')', kVisibleIfClose},  {']', kVisibleIfClose}, {'*', kVisibleIfMultiply},
                    {'/', kVisibleIfDivide}, {'<', kVisibleIfLess},  {'>', kVisibleIfGreater}};
        for (const auto& op : kOne)
            if (one[0] == op.c)
            {
                token = VisibleIfToken::Operator(op.code);
                consumed = n;
                return true;
            }
    }
    // 5. An input reference.
    char name[128] = {0};
    n = 0;
    // sscanf returns 1 as soon as the name is read, even if the closing quote and bracket are
    // missing. %n is not reached then and n stays 0, which is why n is tested as well.
    if ((std::sscanf(text, " input[\"%127[a-zA-Z0-9_$]\"]%n", name, &n) == 1 && n > 0) ||
        (n = 0, std::sscanf(text, " input.%127[a-zA-Z0-9_$]%n", name, &n) == 1 && n > 0))
    {
        const SubstanceInput* input = FindInput(material, name);
        // An unknown name counts as true and logs nothing, so "input.missing" is visible but
        // "input.missing && false" is not.
        if (input == nullptr)
        {
            token = VisibleIfToken::Boolean(true);
            consumed = n;
            return true;
        }
        token = VisibleIfToken();
        token.kind = VisibleIfToken::kInput;
        // Without a suffix the first component is meant: "input.size" reads the same value as
        // "input.size.x".
        token.code = kVisibleIfComponentX;
        token.input = input;
        char component[2] = {0, 0};
        int m = 0;
        // m is 2 when both the dot and the letter were matched; otherwise the reference ends after
        // the name.
        if (std::sscanf(text + n, ".%1[xyzw]%n", component, &m) == 1 && m == 2)
        {
            // w precedes x in the character set, so it can't be had by subtraction: x, y, z give
            // 0, 1, 2 and w is set to 3.
            const int index = component[0] == 'w' ? 3 : component[0] - 'x';
            // Checked here because VisibleIfEvaluate indexes the scalars without a test. An input
            // with one component passes for x (1 < 1 is false) and fails for y (1 < 2).
            if (SubstanceComponentCount(input->internalType) < index + 1)
            {
                LogVisibleIfErrorLimited("ProceduralInput VisibleIf evaluator error: component %c does not exist for "
                                         "input %s.",
                                         component, name);
                error = true;
                return false;
            }
            token.code = kVisibleIfComponentX + index;
            n += m;
        }
        consumed = n;
        return true;
    }
    // 6. The two words; only their letters are taken.
    char word[6] = {0};
    n = 0;
    // %4s stops after four characters even inside a longer word, so "truex" gives true and leaves
    // "x" to be rejected by the next call.
    if (std::sscanf(text, " %4s%n", word, &n) == 1 && std::strcmp(word, "true") == 0)
    {
        token = VisibleIfToken::Boolean(true);
        consumed = n;
        return true;
    }
    n = 0;
    if (std::sscanf(text, " %5s%n", word, &n) == 1 && std::strcmp(word, "false") == 0)
    {
        token = VisibleIfToken::Boolean(false);
        consumed = n;
        return true;
    }
    // 7. The end, or something unknown.
    const char* rest = text;
    while (*rest != 0 && IsSpace(*rest))
        ++rest;
    if (*rest == 0)
        return false;
    LogVisibleIfErrorLimited(
        "ProceduralInput VisibleIf evaluator error: unrecognized token at the end of the visibleIf expression: %s",
        text, nullptr);
    error = true;
    return false;
}

// Values go straight to the queue while operators wait on the stack until one of lower or equal
// precedence, a closing bracket or the end releases them. "1 + 2 * 3 == 7" becomes 1 2 3 * + 7 ==.
// After an error the queue holds what was released up to then.
VisibleIfQueue VisibleIfToRPN(const QueltStr& text, const ProceduralMaterial& material)
{
    VisibleIfQueue queue;
    std::vector<VisibleIfToken> stack;
    // Starting as if after an open bracket makes a leading sign a prefix operator, as in "- 3 <
    // 0".
    VisibleIfToken previous = VisibleIfToken::Operator(kVisibleIfOpen);
    const char* position = text.c_str();
    const char* end = position + text.size();
    VisibleIfToken token;
    int consumed = 0;
    bool error = false;
    // A zero byte inside the text ends the parse without an error, since the tokeniser takes it
    // for the end of the string.
    while (position < end && VisibleIfNextToken(position, material, token, consumed, error))
    {
        position += consumed;
        if (token.kind == VisibleIfToken::kOperator)
        {
            // A sign after an operator or an open bracket has no left operand and becomes a
            // prefix. The close code is greater than kVisibleIfOpen, so in "(1) - 2" the sign
            // stays a subtraction.
            if (previous.kind == VisibleIfToken::kOperator && previous.code <= kVisibleIfOpen)
            {
                if (token.code == kVisibleIfSubtract)
                    token.code = kVisibleIfNegate;
                else if (token.code == kVisibleIfAdd)
                    token.code = kVisibleIfPlus;
            }
            if (token.code == kVisibleIfOpen)
                stack.push_back(token);
            else if (token.code == kVisibleIfClose)
            {
                while (!stack.empty() && stack.back().code != kVisibleIfOpen)
                {
                    queue.push_back(stack.back());
                    stack.pop_back();
                }
                // No open bracket was found, but the operators were moved to the queue on the way,
                // so "input.b)" still evaluates as "input.b".
                if (stack.empty())
                {
                    LogVisibleIfError("mismatched parentheses.");
                    return queue;
                }
                stack.pop_back();
            }
            else
            {
                // Binary operators group from the left; prefix operators
                // from the right, so that "!!a" and "- -a" have operands.
                const int precedence = Precedence(token.code);
                const bool prefix = IsPrefixUnary(token.code);
                // In "10 - 4 - 3" the second minus releases the first because their precedences
                // are equal, giving 10 4 - 3 - and so 3. With a strict comparison it would be 10 -
                // (4 - 3) = 9. An open bracket stops the loop, which keeps outer operators
                // waiting.
                while (
                    !stack.empty() && stack.back().code != kVisibleIfOpen &&
                    (prefix ? Precedence(stack.back().code) > precedence : Precedence(stack.back().code) >= precedence))
                {
                    queue.push_back(stack.back());
                    stack.pop_back();
                }
                stack.push_back(token);
            }
        }
        else
            queue.push_back(token);
        previous = token;
    }
    // The waiting operators are dropped, since their right operand may not have been read.
    // "input.b && input.a.w" fails at the component and leaves just input.b to decide.
    if (error)
        return queue;
    // A bracket that was not closed is moved to the queue as well; VisibleIfEvaluate reports it.
    while (!stack.empty())
    {
        queue.push_back(stack.back());
        stack.pop_back();
    }
    return queue;
}

bool VisibleIfTokenToBool(const VisibleIfToken& token)
{
    switch (token.kind)
    {
    case VisibleIfToken::kBoolean:
        return token.boolean != 0;
    case VisibleIfToken::kNumber:
        return token.number != 0.0f; // a NaN is true
    case VisibleIfToken::kInput:
        WarningString("ProceduralInput VisibleIf evaluator error: ProceduralInput token should have been converted to "
                      "bool already.");
        return true;
    case VisibleIfToken::kOperator:
        WarningString("ProceduralInput VisibleIf evaluator error: converting an operator to a bool is not supported.");
        return true;
    }
    WarningString("ProceduralInput VisibleIf evaluator error: unknown operator type during to-bool conversion.");
    return true;
}

// Booleans become 1 or 0, which lets "1 < 2 == true" compare 1 with 1. Input and operator tokens
// warn and give 1, which counts as true.
float VisibleIfTokenToFloat(const VisibleIfToken& token)
{
    switch (token.kind)
    {
    case VisibleIfToken::kBoolean:
        return token.boolean != 0 ? 1.0f : 0.0f;
    case VisibleIfToken::kNumber:
        return token.number;
    case VisibleIfToken::kInput:
        WarningString("ProceduralInput VisibleIf evaluator error: ProceduralInput token should have been converted to "
                      "float already.");
        return 1.0f;
    case VisibleIfToken::kOperator:
        WarningString("ProceduralInput VisibleIf evaluator error: converting an operator to a float is not supported.");
        return 1.0f;
    }
    WarningString("ProceduralInput VisibleIf evaluator error: unknown operator type during to-float conversion.");
    return 1.0f;
}

bool VisibleIfEvaluate(const VisibleIfQueue& queue)
{
    if (queue.empty())
        return true;
    std::vector<VisibleIfToken> stack;
    for (const VisibleIfToken& token : queue)
    {
        if (token.kind == VisibleIfToken::kInput)
        {
            const SubstanceInput& input = *token.input;
            // A boolean input ignores the component code. For others the code is turned back into
            // an index: "input.size.y" has code 18, and 18 - 17 selects scalar[1].
            if (input.type == kSubstancePropertyBoolean)
                stack.push_back(VisibleIfToken::Boolean(input.value.scalar[0] != 0.0f));
            else
                stack.push_back(VisibleIfToken::Number(input.value.scalar[token.code - kVisibleIfComponentX]));
            continue;
        }
        if (token.kind != VisibleIfToken::kOperator)
        {
            stack.push_back(token);
            continue;
        }
        const int code = token.code;
        if (code > kVisibleIfNot)
        {
            // An open parenthesis never closed.
            LogVisibleIfError("unrecognized operand during RPN evaluation.");
            return true;
        }
        // Relies on the enum order: codes up to kVisibleIfDivide take two operands, and the prefix
        // codes after it take one.
        const size_t needed = code <= kVisibleIfDivide ? 2 : 1;
        if (stack.size() < needed)
        {
            LogVisibleIfError("not enough operands during RPN evaluation.");
            return true;
        }
        // Operands were pushed from left to right, so the right one is on top. Swapping the two
        // pops would turn "10 - 4" into 4 - 10.
        const VisibleIfToken right = stack.back();
        stack.pop_back();
        if (needed == 1)
        {
            if (code == kVisibleIfNegate)
                stack.push_back(VisibleIfToken::Number(-VisibleIfTokenToFloat(right)));
            else if (code == kVisibleIfPlus)
                stack.push_back(VisibleIfToken::Number(VisibleIfTokenToFloat(right)));
            else
                stack.push_back(VisibleIfToken::Boolean(!VisibleIfTokenToBool(right)));
            continue;
        }
        const VisibleIfToken left = stack.back();
        stack.pop_back();
        switch (code)
        {
        case kVisibleIfOr:
            // Both sides have been computed by now, so nothing is short-circuited, and a failure
            // in the right side counts even when the left side decides.
            stack.push_back(VisibleIfToken::Boolean(VisibleIfTokenToBool(left) || VisibleIfTokenToBool(right)));
            break;
        case kVisibleIfAnd:
            stack.push_back(VisibleIfToken::Boolean(VisibleIfTokenToBool(left) && VisibleIfTokenToBool(right)));
            break;
        default:
        {
            // Comparisons and arithmetic all work on floats, so equality is exact, without a
            // tolerance.
            const float a = VisibleIfTokenToFloat(left), b = VisibleIfTokenToFloat(right);
            switch (code)
            {
            case kVisibleIfEqual:
                stack.push_back(VisibleIfToken::Boolean(a == b));
                break;
            case kVisibleIfNotEqual:
                stack.push_back(VisibleIfToken::Boolean(!(a == b)));
                break;
            case kVisibleIfGreater:
                stack.push_back(VisibleIfToken::Boolean(a > b));
                break;
            case kVisibleIfGreaterEqual:
                stack.push_back(VisibleIfToken::Boolean(a >= b));
                break;
            case kVisibleIfLess:
                stack.push_back(VisibleIfToken::Boolean(a < b));
                break;
            case kVisibleIfLessEqual:
                stack.push_back(VisibleIfToken::Boolean(a <= b));
                break;
            case kVisibleIfAdd:
                stack.push_back(VisibleIfToken::Number(a + b));
                break;
            case kVisibleIfSubtract:
                stack.push_back(VisibleIfToken::Number(a - b));
                break;
            case kVisibleIfMultiply:
                stack.push_back(VisibleIfToken::Number(a * b));
                break;
            default:
                // Division by zero isn't intercepted: "1 / 0" is infinity and greater than 1000,
                // and "0 / 0" is a NaN.
                stack.push_back(VisibleIfToken::Number(a / b));
                break;
            }
        }
        }
    }
    if (stack.empty())
    {
        LogVisibleIfError("empty stack at the end of RPN evaluation.");
        return true;
    }
    // Values without an operator between them end here, as in "1 2".
    if (stack.size() > 1)
    {
        LogVisibleIfError("too many operands left in the stack at the end of RPN evaluation.");
        return true;
    }
    return VisibleIfTokenToBool(stack.back());
}
