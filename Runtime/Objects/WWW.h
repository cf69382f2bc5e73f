#pragma once
// WWW: what the audio module uses of a web download, whose bytes arrive on
// the web module's threads. Reference counted: the last Release destroys
// it. The received bytes and their count are read only between Lock and
// Unlock, since the download may grow (and move) its buffer meanwhile.

#include <cstddef>
#include <cstdint>

class AudioClip;

class WWW
{
public:
    void Retain() { ++m_RefCount; }
    void Release()
    {
        if (--m_RefCount == 0)
            delete this;
    }
    int GetRefCount() const { return m_RefCount; }

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Both under the lock.
    virtual const uint8_t* GetData() = 0;
    virtual size_t GetSize() = 0;
    virtual bool IsDone() = 0;
    // 0 to 1; 1.0 when complete.
    virtual float GetProgress() = 0;
    // Seconds; 0 when done.
    virtual float GetETA() = 0;
    virtual const char* GetUrl() = 0;
    // The clip that plays the download's data, null to clear.
    virtual void SetAudioClip(AudioClip* clip) = 0;
    // 1 when the cross-domain policy allows access.
    virtual int GetSecurityPolicy() = 0;

protected:
    WWW() = default;
    virtual ~WWW() = default;

private:
    // Retain and Release run on the main thread only.
    int m_RefCount = 1;
};
