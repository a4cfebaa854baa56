#pragma once

// What the library needs from its host. The R build implements these in
// src/RHost.cpp on R's console and interrupt flag; other programs linking the
// core (the C++ tests) provide their own.

#if defined(__GNUC__)
#define ZELVORA_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define ZELVORA_PRINTF_FORMAT
#endif

// Prints to the host's console, formatted as printf does.
void hostPrint(const char* format, ...) ZELVORA_PRINTF_FORMAT;

// True when the user asked the host to interrupt; never long-jumps, and is
// only called on the host's calling thread.
bool hostInterruptPending();
