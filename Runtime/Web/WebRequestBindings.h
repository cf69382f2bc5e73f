#pragma once
// The internal calls of QueltEngine.Experimental.Networking: the request,
// the upload handlers and the download handlers, registered by the module's
// internal-call callback. Main thread, like every script call.

struct WebRequestInternalCallRow
{
    const char* name;
    const void* function;
};

// All rows, null-terminated, in the name list's order.
const WebRequestInternalCallRow* GetWebRequestInternalCalls();
void RegisterWebRequestInternalCalls();
