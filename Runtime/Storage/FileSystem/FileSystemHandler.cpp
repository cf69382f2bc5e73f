/*
 * Fallbacks built on a handler's own virtual methods, so overriding Delete or ToAbsolutePath
 * changes what they do.
 */
#include "Runtime/Storage/FileSystem/FileSystemHandler.h"

#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

void FileSystemHandler::BindEntry(FileSystemEntry& entry)
{
    entry.SetHandlers(this, this);
}

bool FileSystemHandler::MoveToTrash(FileSystemEntry& entry)
{
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::IsSameFile(FileSystemEntry& a, FileSystemEntry& b)
{
    // Compares text only: a link and its target differ.
    return ToAbsolutePath(a.GetPath()) == ToAbsolutePath(b.GetPath());
}
