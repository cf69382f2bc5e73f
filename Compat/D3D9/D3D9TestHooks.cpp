// The device's scripted results for tests: the script a test sets and the
// one a process reads from QUELT_D3D9_SCRIPT. Any thread (one lock).
#include "Compat/D3D9/D3D9TestHooks.h"

#include "Compat/D3D9/D3D9Objects.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
std::mutex gScriptMutex;
std::map<D3D9ScriptedCall, std::deque<HRESULT>> gScript;
} // namespace

namespace d3d9_device
{
bool Scripted(D3D9ScriptedCall call, HRESULT* result)
{
    std::lock_guard<std::mutex> lock(gScriptMutex);
    auto it = gScript.find(call);
    if (it == gScript.end() || it->second.empty())
        return false;
    *result = it->second.front();
    it->second.pop_front();
    return true;
}

// QUELT_D3D9_SCRIPT: "Call=result,result;Call=result" with Call one of
// Present, Reset and TestCooperativeLevel and results as C numbers
// (0x88760868); appended to the script at each CreateDevice. An entry that
// does not read so is logged and left out whole.
void ScriptFromEnvironment()
{
    const char* text = std::getenv("QUELT_D3D9_SCRIPT");
    if (text == nullptr || *text == 0)
        return;
    const std::string all = text;
    size_t start = 0;
    while (start <= all.size())
    {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string entry = all.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        const size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        D3D9ScriptedCall call;
        if (name == "Present")
            call = D3D9ScriptedCall::Present;
        else if (name == "Reset")
            call = D3D9ScriptedCall::Reset;
        else if (name == "TestCooperativeLevel")
            call = D3D9ScriptedCall::TestCooperativeLevel;
        else
        {
            Log("QUELT_D3D9_SCRIPT: \"%s\" names no scripted call; left out", entry.c_str());
            continue;
        }
        std::vector<HRESULT> results;
        bool good = equals != std::string::npos && equals + 1 < entry.size();
        size_t at = equals + 1;
        while (good && at <= entry.size())
        {
            size_t comma = entry.find(',', at);
            if (comma == std::string::npos)
                comma = entry.size();
            const std::string number = entry.substr(at, comma - at);
            char* stop = nullptr;
            errno = 0;
            const unsigned long long value = std::strtoull(number.c_str(), &stop, 0);
            good = !number.empty() && stop != nullptr && *stop == 0 && errno == 0 && value <= 0xFFFFFFFFull;
            if (good)
                results.push_back(HRESULT(uint32_t(value)));
            at = comma + 1;
        }
        if (!good)
        {
            Log("QUELT_D3D9_SCRIPT: \"%s\" is not a list of results; left out", entry.c_str());
            continue;
        }
        ScriptD3D9ResultsForTests(call, results);
    }
}
} // namespace d3d9_device

void ScriptD3D9ResultsForTests(D3D9ScriptedCall call, std::vector<HRESULT> results)
{
    std::lock_guard<std::mutex> lock(gScriptMutex);
    auto& queue = gScript[call];
    queue.insert(queue.end(), results.begin(), results.end());
}

void ClearD3D9ScriptForTests()
{
    std::lock_guard<std::mutex> lock(gScriptMutex);
    gScript.clear();
}
