/* One log shared by every test plug-in: each entry point appends a line, and
   the tests read the text back through the library's exports. */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
static char gText[64 * 1024];
static size_t gLength;

void PluginRecord(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    pthread_mutex_lock(&gLock);
    const size_t length = strlen(line);
    if (gLength + length + 2 < sizeof(gText))
    {
        memcpy(gText + gLength, line, length);
        gLength += length;
        gText[gLength++] = '\n';
        gText[gLength] = 0;
    }
    pthread_mutex_unlock(&gLock);
}

/* Copies the log into the caller's buffer; returns its full length. */
size_t PluginRecorderRead(char* buffer, size_t size)
{
    pthread_mutex_lock(&gLock);
    const size_t length = gLength;
    if (size > 0)
    {
        const size_t copied = length < size - 1 ? length : size - 1;
        memcpy(buffer, gText, copied);
        buffer[copied] = 0;
    }
    pthread_mutex_unlock(&gLock);
    return length;
}

void PluginRecorderClear(void)
{
    pthread_mutex_lock(&gLock);
    gLength = 0;
    gText[0] = 0;
    pthread_mutex_unlock(&gLock);
}
