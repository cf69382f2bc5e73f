#pragma once
// Puts a test's function in place of one entry of a GL function table for
// the scope, keeping the driver's to forward to; the entry is put back at
// the end.

template <class Function> class ScopedGLEntryGLES
{
public:
    ScopedGLEntryGLES(Function& entry, Function replacement) : m_Entry(entry), m_Original(entry)
    {
        entry = replacement;
    }
    ~ScopedGLEntryGLES() { m_Entry = m_Original; }
    ScopedGLEntryGLES(const ScopedGLEntryGLES&) = delete;
    ScopedGLEntryGLES& operator=(const ScopedGLEntryGLES&) = delete;

    Function Original() const { return m_Original; }

private:
    Function& m_Entry;
    Function m_Original;
};
