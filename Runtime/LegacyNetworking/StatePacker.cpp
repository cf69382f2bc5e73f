/*
 * Writes or reads values through a RakNet bit stream, either plainly or as differences from an
 * earlier state. In a delta pass each number, text or view ID takes its old value from the
 * previous state, moves one flag bit, moves the value only if that bit is set, and is recorded in
 * the new state. A bool moves its own bit with no flag. The two states are walked by separate
 * positions, so writer and reader must make the same Serialize calls in the same order, and each
 * must feed its recorded state into its next pass.
 */
#include "Runtime/LegacyNetworking/StatePacker.h"

#include "Compat/RakNet/BitStream.h"
#include "Compat/RakNet/StringCompressor.h"

#include <cstring>

namespace
{
// Goes to both the encoder and the decoder, so the two ends of a connection need the same number.
constexpr size_t kMaxTextCharacters = 4096;
} // namespace

// Leaves m_New null, which is what every Serialize tests to choose the plain form.
StatePacker::StatePacker(RakNet::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading) {}

// A null previous state gets size 0, so values compare against zero: on a first pass an int of 0
// costs a single 0 bit. The new state must be a different buffer from the previous one, since
// growing it may move its storage while m_Previous is still read.
StatePacker::StatePacker(RakNet::BitStream& stream, std::vector<unsigned char>* newState,
                         const unsigned char* previousState, int previousStateSize, bool reading)
    : m_Stream(stream), m_Previous(previousState), m_PreviousSize(previousState ? previousStateSize : 0),
      m_New(newState), m_Reading(reading)
{
}

template <typename T> T StatePacker::TakePrevious()
{
    T value{};
    if (m_Previous && m_ReadPosition >= 0 && m_ReadPosition + static_cast<int>(sizeof(T)) <= m_PreviousSize)
        std::memcpy(&value, m_Previous + m_ReadPosition, sizeof(T));
    // Moves on even when the state was too short, so later values keep their offsets. With 4 bytes
    // of state, the int at 0 is read and the one at 4 comes back as zero.
    m_ReadPosition += static_cast<int>(sizeof(T));
    return value;
}

std::string StatePacker::TakePreviousText()
{
    // Fewer than four bytes left cannot hold a length, so the text counts as empty.
    if (!m_Previous || m_ReadPosition < 0 || m_ReadPosition + 4 > m_PreviousSize)
        return std::string();
    uint32_t length = 0;
    std::memcpy(&length, m_Previous + m_ReadPosition, 4);
    int start = m_ReadPosition + 4;
    // A length that the state cannot hold ends the state.
    if (length > static_cast<uint32_t>(m_PreviousSize - start))
    {
        m_ReadPosition = m_PreviousSize;
        return std::string();
    }
    m_ReadPosition = start + static_cast<int>(length);
    return std::string(reinterpret_cast<const char*>(m_Previous + start), length);
}

// Needs m_New to be set. The returned pointer holds only until the next call that grows the
// vector.
unsigned char* StatePacker::RecordSpace(size_t bytes)
{
    // Values go in at the write position; the array grows only when they do
    // not fit behind it.
    const size_t end = static_cast<size_t>(m_WritePosition) + bytes;
    if (m_New->size() < end)
        m_New->resize(end);
    unsigned char* at = m_New->data() + m_WritePosition;
    m_WritePosition = static_cast<int>(end);
    return at;
}

template <typename T> void StatePacker::Record(const T& value)
{
    if (m_New)
        std::memcpy(RecordSpace(sizeof(T)), &value, sizeof(T));
}

// Stores a four-byte length and then the characters without a terminator, the layout
// TakePreviousText expects: "same" takes 8 bytes.
void StatePacker::RecordText(const std::string& value)
{
    if (!m_New)
        return;
    uint32_t length = static_cast<uint32_t>(value.size());
    size_t end = static_cast<size_t>(m_WritePosition) + 4 + value.size();
    if (m_New->size() < end)
        m_New->resize(end);
    std::memcpy(m_New->data() + m_WritePosition, &length, 4);
    if (!value.empty())
        std::memcpy(m_New->data() + m_WritePosition + 4, value.data(), value.size());
    m_WritePosition = static_cast<int>(end);
}

template <typename T> void StatePacker::SerializeNumber(T& value)
{
    if (!m_New)
    {
        if (m_Reading)
        {
            if (!m_Stream.Read(value))
                m_ReadOk = false;
        }
        else
        {
            m_Stream.Write(value);
            m_Written = true;
        }
        return;
    }
    // Taken before the direction is known, because reader and writer must both step over the old
    // value.
    T previous = TakePrevious<T>();
    if (m_Reading)
    {
        bool changed = false;
        if (!m_Stream.Read(changed))
        {
            m_ReadOk = false;
            // Without a flag bit the old value stands in, so the new state still gets a value of
            // the right size.
            value = previous;
        }
        else if (changed)
        {
            if (!m_Stream.Read(value))
                m_ReadOk = false;
        }
        else
            value = previous;
        // Recorded whether or not it changed: the new state is a full copy, and a gap would shift
        // every later offset in the next pass.
        Record(value);
        return;
    }
    if (value == previous)
    {
        m_Stream.Write0();
        Record(previous);
        return;
    }
    // A changed int costs 33 bits here, an unchanged one a single bit.
    m_Stream.Write1();
    m_Stream.Write(value);
    Record(value);
    m_Written = true;
}

void StatePacker::Serialize(bool& value)
{
    if (!m_New)
    {
        if (m_Reading)
        {
            if (!m_Stream.Read(value))
                m_ReadOk = false;
        }
        else
        {
            m_Stream.Write(value);
            m_Written = true;
        }
        return;
    }
    // Kept as one whole byte in the state. A flag bit would cost as much as the bool itself, so
    // the value is always sent, and the old one only decides whether the pass counts as having
    // written data.
    bool previous = TakePrevious<unsigned char>() != 0;
    if (m_Reading)
    {
        if (!m_Stream.Read(value))
            m_ReadOk = false;
    }
    else
    {
        m_Stream.Write(value);
        if (value != previous)
            m_Written = true;
    }
    Record(static_cast<unsigned char>(value ? 1 : 0));
}

void StatePacker::Serialize(char& value)
{
    SerializeNumber(value);
}
void StatePacker::Serialize(short& value)
{
    SerializeNumber(value);
}
void StatePacker::Serialize(int& value)
{
    SerializeNumber(value);
}

void StatePacker::Serialize(float* values, const float* maxDeltas, int count)
{
    // Plain packers and readers treat a float as any other number.
    if (!m_New || m_Reading)
    {
        // Reads one flag bit and then 32 value bits per float, the same layout PutFloatRun writes.
        // The max deltas play no part here; only the delta writer uses them.
        for (int i = 0; i < count; ++i)
            SerializeNumber(values[i]);
        return;
    }
    if (count <= 0)
        return;
    // CompareFloatRun works in fixed arrays of kMaxFloatRun, so longer runs are cut: 40 floats go
    // out as 16, 16 and 8, with the same bits as one run.
    if (count > kMaxFloatRun)
    {
        Serialize(values, maxDeltas, kMaxFloatRun);
        Serialize(values + kMaxFloatRun, maxDeltas + kMaxFloatRun, count - kMaxFloatRun);
        return;
    }
    // A delta writer looks at the previous state and enlarges the new one
    // once for all the floats.
    unsigned char* out = RecordSpace(sizeof(float) * size_t(count));
    const int start = m_ReadPosition;
    m_ReadPosition = start + int(sizeof(float)) * count;
    // May be negative once earlier values have run past the state; the null pointer below then
    // makes every old float zero. With 10 bytes left, a run of four gets two real old floats and
    // two zeros.
    const int previousBytes = m_Previous && start >= 0 ? m_PreviousSize - start : 0;
    const uint32_t changed =
        CompareFloatRun(values, maxDeltas, count, previousBytes > 0 ? m_Previous + start : nullptr, previousBytes, out);
    // 33 bits per float is the worst case, every float changed: 528 bits for a full run of 16.
    RakNet::BitWriter writer(m_Stream, 33 * size_t(count));
    PutFloatRun(writer, values, changed, count);
    writer.Finish();
    m_Written = m_Written || changed != 0;
}

void StatePacker::Serialize(float& value, float maxDelta)
{
    Serialize(&value, &maxDelta, 1);
}

// The max delta applies to each component by itself, not to the length of the move, so one
// component can be sent while the other two cost a bit each.
void StatePacker::Serialize(Vector3f& value, float maxDelta)
{
    float values[3] = {value.x, value.y, value.z};
    const float maxDeltas[3] = {maxDelta, maxDelta, maxDelta};
    Serialize(values, maxDeltas, 3);
    value = Vector3f(values[0], values[1], values[2]);
}

void StatePacker::Serialize(Quaternionf& value, float maxDelta)
{
    float values[4] = {value.x, value.y, value.z, value.w};
    const float maxDeltas[4] = {maxDelta, maxDelta, maxDelta, maxDelta};
    Serialize(values, maxDeltas, 4);
    value = Quaternionf(values[0], values[1], values[2], values[3]);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    // The order must match the three TakePrevious calls below.
    auto recordID = [&](const NetworkViewID& id)
    {
        Record(id.m_LevelPrefix);
        Record(id.m_ID);
        Record(id.m_Type);
    };
    if (!m_New)
    {
        if (m_Reading)
        {
            NetworkViewID read;
            if (read.Read(m_Stream))
                value = read;
            else
                m_ReadOk = false;
        }
        else
        {
            // A refused ID clears m_WriteOk, yet the pass still counts as having written data, so
            // a caller has to look at both.
            if (!value.Write(m_Stream))
                m_WriteOk = false;
            m_Written = true;
        }
        return;
    }
    NetworkViewID previous;
    previous.m_LevelPrefix = TakePrevious<uint32_t>();
    previous.m_ID = TakePrevious<uint32_t>();
    previous.m_Type = TakePrevious<uint32_t>();
    if (m_Reading)
    {
        bool changed = false;
        // Set first, so that an unchanged ID, a missing flag and a failed read all end with the
        // previous ID.
        value = previous;
        if (!m_Stream.Read(changed))
            m_ReadOk = false;
        else if (changed)
        {
            NetworkViewID read;
            if (read.Read(m_Stream))
                value = read;
            else
                m_ReadOk = false;
        }
        recordID(value);
        return;
    }
    if (value == previous)
    {
        m_Stream.Write0();
        recordID(previous);
        return;
    }
    // The flag goes in before the ID is known to fit. If Write refuses, this bit stays in the
    // stream and the ID is still recorded.
    m_Stream.Write1();
    if (!value.Write(m_Stream))
        m_WriteOk = false;
    recordID(value);
    m_Written = true;
}

void StatePacker::Serialize(std::string& value)
{
    RakNet::StringCompressor* compressor = RakNet::StringCompressor::Instance();
    if (!m_New)
    {
        if (m_Reading)
        {
            std::string read;
            compressor->DecodeString(read, kMaxTextCharacters, m_Stream);
            value = read;
        }
        else
        {
            compressor->EncodeString(value, kMaxTextCharacters, m_Stream);
            m_Written = true;
        }
        return;
    }
    std::string previous = TakePreviousText();
    if (m_Reading)
    {
        bool changed = false;
        std::string read;
        // Only a set flag followed by a successful decode replaces the text; otherwise the
        // previous one is kept and recorded again.
        if (m_Stream.Read(changed) && changed && compressor->DecodeString(read, kMaxTextCharacters, m_Stream))
            value = read;
        else
            value = previous;
        RecordText(value);
        return;
    }
    if (value == previous)
    {
        m_Stream.Write0();
        RecordText(previous);
        return;
    }
    m_Stream.Write1();
    compressor->EncodeString(value, kMaxTextCharacters, m_Stream);
    RecordText(value);
    m_Written = true;
}

// The count is not put in the stream, so both ends must pass the same one. Neither state is
// touched, which leaves nothing to compare against in a later pass.
void StatePacker::Serialize(char* bytes, int count)
{
    if (count <= 0 || !bytes)
        return;
    if (m_Reading)
    {
        if (!m_Stream.ReadBytes(bytes, static_cast<size_t>(count)))
            m_ReadOk = false;
    }
    else
    {
        m_Stream.WriteBytes(bytes, static_cast<size_t>(count));
        m_Written = true;
    }
}
