#pragma once
// For tests only: the Vulkan validation layer's lines in a text (a test's
// captured output, a player's log), less those vkd3d itself raises, each
// listed with the reason. Light: no Direct3D header, so picture tests of
// any folder can include it.

#include <string>

// Message IDs that vkd3d 1.2 itself raises on lavapipe, each with why it is
// not ours.
struct D3D12KnownValidationMessage
{
    const char* id;
    // Text the line holds besides the ID (null: any line of the ID).
    const char* text;
    const char* reason;
};
inline const D3D12KnownValidationMessage kD3D12KnownValidationMessages[] = {
    // vkd3d 1.2 moves a new texture out of its undefined layout in the first
    // list that clears, draws or copies it, not in one that only holds a
    // barrier for it: the fix-up list that runs first finds it undefined...
    // (the same ID with any other current layout is a barrier of ours from
    // the wrong state).
    {"MessageID = 0x4dae5635", "current layout is VK_IMAGE_LAYOUT_UNDEFINED",
     "a new texture's first barrier runs before vkd3d's own initial transition"},
    // ...and the main list's initial transition then leaves it in the general
    // layout under the clear's render pass.
    {"MessageID = 0xa1662b9", nullptr, "the same initial transition, seen by the clear's render pass"},
};

// The validation layer's lines in `text` whose ID is not in the list above.
inline std::string UnexpectedD3D12ValidationMessages(const std::string& text)
{
    std::string unexpected;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find("Validation") == std::string::npos && line.find("VUID") == std::string::npos &&
            line.find("UNASSIGNED") == std::string::npos)
            continue;
        bool known = false;
        for (const D3D12KnownValidationMessage& message : kD3D12KnownValidationMessages)
            if (line.find(message.id) != std::string::npos &&
                (message.text == nullptr || line.find(message.text) != std::string::npos))
                known = true;
        if (!known)
            unexpected += line + "\n";
    }
    return unexpected;
}
