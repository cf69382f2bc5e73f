#pragma once
// Packs one value at a time into or out of a bit stream, plain or as a delta
// against the previous state of the same object. A packer lives for one
// pass; its user owns the stream and both states (main thread).

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"

#include <string>
#include <vector>

namespace RakNet
{
class BitStream;
}

class StatePacker
{
public:
    // A plain packer.
    StatePacker(RakNet::BitStream& stream, bool reading);
    // A delta packer: values are compared with, and recorded beside, the states.
    StatePacker(RakNet::BitStream& stream, std::vector<unsigned char>* newState, const unsigned char* previousState,
                int previousStateSize, bool reading);

    void Serialize(bool& value);
    void Serialize(char& value);
    void Serialize(short& value);
    void Serialize(int& value);
    void Serialize(float& value, float maxDelta = 0.00001f);
    void Serialize(Vector3f& value, float maxDelta = 0.00001f);
    void Serialize(Quaternionf& value, float maxDelta = 0.00001f);
    // A run of floats, each with its own max delta: the stream and the state
    // of one Serialize per float, gathered into few stream writes.
    void Serialize(float* values, const float* maxDeltas, int count);
    void Serialize(NetworkViewID& value);
    void Serialize(std::string& value);
    // Plain packers only.
    void Serialize(char* bytes, int count);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    bool HasWrittenData() const { return m_Written; }
    bool HasReadOutOfBounds() const { return !m_ReadOk; }
    // Cleared when a value could not go into the stream (a view ID outside
    // every encodable range): the caller must not send the stream.
    bool WriteOk() const { return m_WriteOk; }
    int GetWritePosition() const { return m_WritePosition; }

private:
    template <typename T> T TakePrevious();
    std::string TakePreviousText();
    unsigned char* RecordSpace(size_t bytes);
    template <typename T> void Record(const T& value);
    void RecordText(const std::string& value);
    template <typename T> void SerializeNumber(T& value);

    RakNet::BitStream& m_Stream;
    int m_ReadPosition = 0;
    const unsigned char* m_Previous = nullptr;
    int m_PreviousSize = 0;
    std::vector<unsigned char>* m_New = nullptr;
    int m_WritePosition = 0;
    bool m_Written = false;
    bool m_Reading;
    bool m_ReadOk = true;
    bool m_WriteOk = true;
};
