/*
 * Wraps an existing FileStream in a file system entry, so that code working on entries can use it.
 * MakeFileEntryForFile allocates a handler for the stream and installs it as the entry's serving
 * handler. Open then stores the stream in the entry, where the read, write and seek calls find it.
 * Close detaches the entry and frees the handler, so each handler lasts for one use.
 */
#include "Runtime/Storage/FileSystem/FileEntryForStream.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/FileSystem/FileStream.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/FileSystem/FileSystemHandler.h"

namespace
{
// Serves exactly one stream; lives until the entry that holds it is closed.
class SingleStreamHandler : public FileIOHandler
{
public:
    SingleStreamHandler(MemLabelIdentifier label, FileStream* stream, bool owns)
        : m_Label(label), m_Stream(stream), m_Owns(owns)
    {
    }

    bool Open(FileSystemEntry& entry, FileOpenMode, int) override
    {
        // The mode and flags are ignored: the stream is used in whatever state it was handed over.
        entry.SetHandlerData(m_Stream);
        return true;
    }
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* countOut) override
    {
        // Null until Open has run, so reading before that fails instead of touching the stream.
        FileStream* s = StreamOf(entry);
        return s && s->Read(size, buffer, countOut);
    }
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* countOut) override
    {
        FileStream* s = StreamOf(entry);
        return s && s->ReadAt(position, size, buffer, countOut);
    }
    bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* countOut) override
    {
        FileStream* s = StreamOf(entry);
        return s && s->Write(size, buffer, countOut);
    }
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* countOut) override
    {
        FileStream* s = StreamOf(entry);
        return s && s->WriteAt(position, size, buffer, countOut);
    }
    bool Close(FileSystemEntry& entry) override
    {
        bool result = true;
        // A stream that is not owned is neither closed nor deleted here, and the result stays
        // true.
        if (m_Owns && m_Stream)
        {
            // Closed before it is deleted so that a failure can still be reported.
            result = m_Stream->Close();
            QUELT_DELETE(m_Stream, m_Label);
        }
        entry.SetHandlerData(nullptr);
        // Clears the serving handler but keeps the resolving one, so the entry no longer points at
        // the object deleted next.
        entry.SetHandlers(entry.GetResolvingHandler(), nullptr);
        // Must stay the last use of the object; result is a local, so it can still be returned.
        // Any other entry that holds this handler must not use it from here on.
        QUELT_DELETE(this, m_Label);
        return result;
    }
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override
    {
        FileStream* s = StreamOf(entry);
        return s && s->Seek(offset, origin);
    }
    uint64_t GetPosition(FileSystemEntry& entry) override
    {
        FileStream* s = StreamOf(entry);
        return s ? s->GetPosition() : 0;
    }
    bool SetLength(FileSystemEntry& entry, uint64_t length) override
    {
        FileStream* s = StreamOf(entry);
        return s && s->SetLength(length);
    }
    // Asked before Open too (Copy takes the size of an entry it opened).
    uint64_t Size(FileSystemEntry&) override { return m_Stream ? m_Stream->Size() : 0; }

private:
    static FileStream* StreamOf(FileSystemEntry& entry) { return static_cast<FileStream*>(entry.GetHandlerData()); }

    MemLabelIdentifier m_Label;
    // Size and Close use this pointer directly, while the other operations go through the entry's
    // handler data.
    FileStream* m_Stream;
    bool m_Owns;
};
} // namespace

// Replaces whatever entryOut held. An owned stream must have been allocated under the same label,
// because Close deletes it with that label; a stream that is not owned must outlive the use of the
// entry. The handler is freed only by Close, so the entry has to be closed in both cases.
void MakeFileEntryForFile(FileSystemEntry& entryOut, MemLabelIdentifier label, FileStream* stream, bool ownsStream)
{
    entryOut = FileSystemEntry();
    SingleStreamHandler* handler = QUELT_NEW(SingleStreamHandler, label)(label, stream, ownsStream);
    entryOut.SetHandlers(nullptr, handler);
}
