#pragma once
// The transport's two ways out: entries of the engine's log (without a file
// name) and plain console lines ("Log:", "Warning:", "Error:" ...). Any thread.

// Logs through the engine's log entry point without a file name.
void TransportLog(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A console line of the network thread ("Log:", "Warning:", "Error:" ...).
void TransportConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
