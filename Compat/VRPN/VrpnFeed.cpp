/*
 * Holds the process-wide store of reachable server names and waiting reports that the remotes
 * poll, and fills it from direct calls or from a text file. Reports wait in one queue per kind,
 * device and server, each with the main-loop run it is due at, until a Take call moves the due
 * ones out. File text is parsed into a separate Feed first and merged only once the whole text was
 * accepted, so a refused file changes nothing in the store.
 */
#include "Compat/VRPN/VrpnFeed.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace VrpnFeed
{
namespace
{
template <class Report> struct Pending
{
    uint64_t loop;
    Report report;
};

typedef std::pair<std::string, std::string> DeviceKey; // device, server

struct Feed
{
    std::set<std::string> servers;
    std::map<DeviceKey, std::vector<Pending<vrpn_ANALOGCB>>> analog;
    std::map<DeviceKey, std::vector<Pending<vrpn_BUTTONCB>>> button;
    std::map<DeviceKey, std::vector<Pending<vrpn_TRACKERCB>>> tracker;
    bool environmentRead = false;
};

Feed& GetFeed()
{
    static Feed feed;
    return feed;
}

// Splits one queue in two: reports due by `loop` are returned, the others stay, both in queue
// order. With loops 0, 3, 1 queued, run 1 returns the first and third and keeps the second for run
// 3. A report is handed out once, so of two remotes polling the same device the first to reach its
// run gets it.
template <class Report>
std::vector<Report> Take(std::map<DeviceKey, std::vector<Pending<Report>>>& queues, const std::string& device,
                         const std::string& server, uint64_t loop)
{
    std::vector<Report> due;
    auto it = queues.find(DeviceKey(device, server));
    if (it == queues.end())
        return due;
    std::vector<Pending<Report>> kept;
    for (Pending<Report>& pending : it->second)
    {
        if (pending.loop <= loop)
            due.push_back(pending.report);
        else
            kept.push_back(pending);
    }
    it->second.swap(kept);
    return due;
}

// One line's words; false when the line is longer than a line may be.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
    {
        if (word[0] == '#')
            break;
        words.push_back(word);
    }
    return words;
}

bool ParseUnsigned(const std::string& word, uint64_t& value)
{
    // strtoull accepts a leading sign and would turn "-1" into a huge run number, so the first
    // character must be a digit. Overflow shows only in errno, and the end test below catches
    // trailing text such as "12x".
    if (word.empty() || word[0] < '0' || word[0] > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

bool ParseInt(const std::string& word, int32_t& value)
{
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(word.c_str(), &end, 10);
    // An empty word would leave end at its terminator and pass as 0, hence its own test. Parsing
    // as long long lets 4294967296 be seen as out of range instead of being cut to 32 bits.
    if (word.empty() || errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = int32_t(parsed);
    return true;
}

bool ParseNumber(const std::string& word, double& value)
{
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(word.c_str(), &end);
    // strtod reads "nan" and "inf" as valid numbers, so isfinite has to refuse them; 1e999
    // overflows and is caught by errno.
    if (word.empty() || errno != 0 || *end != '\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// "device@server", split at the last "@"; both parts present.
bool ParseDevice(const std::string& word, DeviceKey& key)
{
    // The remotes split their names at the last "@" too, and the keys must agree for reports to be
    // found: "a@b@rig" is device "a@b" at server "rig".
    const size_t at = word.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == word.size())
        return false;
    key = DeviceKey(word.substr(0, at), word.substr(at + 1));
    return true;
}

// The feed a text gives, or the reason it gives none.
const char* ParseLine(const std::vector<std::string>& words, Feed& into)
{
    // The caller passes at least one word. The result is null on success, otherwise a string
    // literal that stays valid.
    const std::string& kind = words[0];
    if (kind == "server")
    {
        if (words.size() != 2)
            return "a server line names one server";
        into.servers.insert(words[1]);
        return nullptr;
    }
    if (kind != "analog" && kind != "button" && kind != "tracker")
        return "not a server, analog, button or tracker line";
    if (words.size() < 3)
        return "the line ends before its device";
    uint64_t loop = 0;
    if (!ParseUnsigned(words[1], loop))
        return "the main-loop run is not a number";
    DeviceKey key;
    if (!ParseDevice(words[2], key))
        return "the device is not written device@server";
    const size_t values = words.size() - 3;
    if (kind == "analog")
    {
        // Must come before the loop, which writes into a fixed array of kVrpnChannelMax elements.
        if (values < 1 || values > size_t(kVrpnChannelMax))
            return "an analog report has 1 to 128 channels";
        // The empty braces zero the report, so channels past num_channel read as 0.
        Pending<vrpn_ANALOGCB> pending{loop, {}};
        pending.report.num_channel = int32_t(values);
        for (size_t i = 0; i < values; ++i)
            if (!ParseNumber(words[3 + i], pending.report.channel[i]))
                return "a channel is not a finite number";
        into.analog[key].push_back(pending);
    }
    else if (kind == "button")
    {
        if (values != 2)
            return "a button report has a button number and a state";
        Pending<vrpn_BUTTONCB> pending{loop, {}};
        if (!ParseInt(words[3], pending.report.button) || !ParseInt(words[4], pending.report.state))
            return "the button number or state is not a 32-bit number";
        into.button[key].push_back(pending);
    }
    else
    {
        if (values != 8)
            return "a tracker report has a sensor, three position and four rotation values";
        Pending<vrpn_TRACKERCB> pending{loop, {}};
        if (!ParseInt(words[3], pending.report.sensor))
            return "the sensor is not a 32-bit number";
        for (int i = 0; i < 3; ++i)
            if (!ParseNumber(words[size_t(4 + i)], pending.report.pos[i]))
                return "a position value is not a finite number";
        for (int i = 0; i < 4; ++i)
            if (!ParseNumber(words[size_t(7 + i)], pending.report.quat[i]))
                return "a rotation value is not a finite number";
        into.tracker[key].push_back(pending);
    }
    return nullptr;
}

// Adds behind what is already queued and creates missing queues, so reports loaded later are also
// handed out later within a run.
template <class Queues> void Append(Queues& to, Queues& from)
{
    for (auto& [key, reports] : from)
        to[key].insert(to[key].end(), reports.begin(), reports.end());
}
} // namespace

void SetServerReachable(const std::string& server, bool reachable)
{
    if (reachable)
        GetFeed().servers.insert(server);
    else
        GetFeed().servers.erase(server);
}

bool IsServerReachable(const std::string& server)
{
    return GetFeed().servers.count(server) != 0;
}

void QueueAnalog(const std::string& device, const std::string& server, const vrpn_ANALOGCB& report, uint64_t loop)
{
    GetFeed().analog[DeviceKey(device, server)].push_back({loop, report});
}

void QueueButton(const std::string& device, const std::string& server, const vrpn_BUTTONCB& report, uint64_t loop)
{
    GetFeed().button[DeviceKey(device, server)].push_back({loop, report});
}

void QueueTracker(const std::string& device, const std::string& server, const vrpn_TRACKERCB& report, uint64_t loop)
{
    GetFeed().tracker[DeviceKey(device, server)].push_back({loop, report});
}

std::vector<vrpn_ANALOGCB> TakeAnalog(const std::string& device, const std::string& server, uint64_t loop)
{
    return Take(GetFeed().analog, device, server, loop);
}

std::vector<vrpn_BUTTONCB> TakeButton(const std::string& device, const std::string& server, uint64_t loop)
{
    return Take(GetFeed().button, device, server, loop);
}

std::vector<vrpn_TRACKERCB> TakeTracker(const std::string& device, const std::string& server, uint64_t loop)
{
    return Take(GetFeed().tracker, device, server, loop);
}

bool LoadFeedText(const char* text, size_t length, std::string& error)
{
    if (length > kMaxFileBytes)
    {
        error = "the report file is larger than 1 MiB";
        return false;
    }
    Feed parsed;
    size_t reports = 0;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < length)
    {
        // Counts blank and comment lines too, so the number matches what an editor shows.
        ++lineNumber;
        const char* newline = static_cast<const char*>(std::memchr(text + start, '\n', length - start));
        const size_t end = newline != nullptr ? size_t(newline - text) : length;
        const std::string line(text + start, end - start);
        // A last line without a newline has end == length, so start goes past length and the loop
        // stops: for "a\nb" start runs 0, 2, 4.
        start = end + 1;
        const char* fault = nullptr;
        // Both tests run on the raw line, comments included. A zero byte must be refused because
        // the number parsers work on C strings and would stop there, taking "1\0x" as 1.
        if (line.size() > kMaxLineBytes)
            fault = "the line is longer than 4096 bytes";
        else if (line.find('\0') != std::string::npos)
            fault = "the line holds a zero byte";
        std::vector<std::string> words;
        if (fault == nullptr)
        {
            words = Words(line);
            if (words.empty())
                continue;
            // Server lines are not counted. The count rises before the line is parsed, so report
            // 16385 is refused whatever it holds.
            if (words[0] != "server" && ++reports > kMaxReports)
                fault = "more than 16384 reports";
            else
                fault = ParseLine(words, parsed);
        }
        if (fault != nullptr)
        {
            error = "line " + std::to_string(lineNumber) + ": " + fault;
            return false;
        }
    }
    // Nothing below refuses the text, so the shared feed changes only after the last line has
    // passed.
    Feed& feed = GetFeed();
    feed.servers.insert(parsed.servers.begin(), parsed.servers.end());
    Append(feed.analog, parsed.analog);
    Append(feed.button, parsed.button);
    Append(feed.tracker, parsed.tracker);
    return true;
}

void LoadFeedFromEnvironmentOnce()
{
    Feed& feed = GetFeed();
    if (feed.environmentRead)
        return;
    // Set before the file is tried, so that an unset variable or a refused file is not tried again
    // by the next remote's constructor.
    feed.environmentRead = true;
    const char* path = std::getenv("QUELT_VRPN_FEED");
    if (path == nullptr || *path == '\0')
        return;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        ErrorString((std::string("VRPN report file ") + path + " can not be opened.").c_str());
        return;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    // One byte past the limit tells a file that is too large.
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() <= kMaxFileBytes)
        text.append(buffer, got);
    std::fclose(file);
    std::string error;
    if (!LoadFeedText(text.data(), text.size(), error))
        ErrorString((std::string("VRPN report file ") + path + " refused: " + error + ".").c_str());
}

void Reset()
{
    Feed& feed = GetFeed();
    // Clears environmentRead too, so the next remote constructed reads the environment file again.
    feed = Feed();
}
} // namespace VrpnFeed
