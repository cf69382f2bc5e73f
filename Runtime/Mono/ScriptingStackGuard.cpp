/*
 * Measures the native stack left to the calling thread and refuses a managed call when too little
 * remains. Bounds are read lazily into a thread-local record. A thread's first check always takes
 * the slow path, because its floor starts at all ones; that path stores the real floor, so later
 * checks with enough room pass inline.
 */
#include "Runtime/Mono/ScriptingStackGuard.h"

#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <cstdint>
#include <pthread.h>

namespace
{
struct StackBounds
{
    bool read = false;
    uintptr_t low = 0;
    size_t margin = 0;
};

thread_local StackBounds tStack;

const StackBounds& ThreadStack()
{
    if (!tStack.read)
    {
        // Set before the attempt, so a failed read is not repeated; low and margin then stay 0,
        // which means unknown bounds.
        tStack.read = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            void* address = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &address, &size) == 0 && address && size)
            {
                tStack.low = reinterpret_cast<uintptr_t>(address);
                // A 128 KB stack keeps 32 KB free, an 8 MB stack the full 64 KB.
                tStack.margin = size / 4 < Scripting::kStackSafetyMargin ? size / 4 : Scripting::kStackSafetyMargin;
            }
            pthread_attr_destroy(&attributes);
        }
    }
    return tStack;
}

// Stacks grow down on every platform the player runs on.
__attribute__((noinline)) uintptr_t StackPointer()
{
    // Not inlined, so this is the helper's own frame, slightly below the caller's.
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}
} // namespace

namespace Scripting
{
size_t GetStackRoomLeft()
{
    const StackBounds& stack = ThreadStack();
    const uintptr_t pointer = StackPointer();
    return stack.low && pointer > stack.low ? size_t(pointer - stack.low) : 0;
}

size_t GetStackSafetyMargin()
{
    return ThreadStack().margin;
}

__thread uintptr_t Detail::tManagedCallFloor = ~uintptr_t(0);

ScriptingExceptionPtr Detail::CheckStackRoomSlow(MonoMethod* method)
{
    const StackBounds& stack = ThreadStack();
    // With unknown bounds the floor becomes 0, and the inline compare lets later calls through.
    tManagedCallFloor = stack.low ? stack.low + stack.margin : 0;
    if (!stack.low)
        return nullptr;
    const uintptr_t pointer = StackPointer();
    if (pointer > stack.low + stack.margin)
        return nullptr;
    // A pointer at or below the low end counts as 0 instead of wrapping around.
    const size_t left = pointer > stack.low ? size_t(pointer - stack.low) : 0;
    const char* className = method ? gMono.mono_class_get_name(gMono.mono_method_get_class(method)) : "";
    const char* methodName = method ? gMono.mono_method_get_name(method) : "";
    const QueltStr message = Format("The call of %s.%s was not made: the native stack of this thread has %u KB left "
                                    "(calls that nest without end, such as a message or a coroutine that starts "
                                    "itself)",
                                    className, methodName, unsigned(left / 1024));
    return gMono.mono_exception_from_name_msg(gMono.mono_get_corlib(), "System", "StackOverflowException",
                                              message.c_str());
}
} // namespace Scripting
