#pragma once

// What the library needs from its host. The R build implements these in
// src/RHost.cpp on R's console and interrupt flag; other programs linking the
// core (the C++ tests) provide their own.

#if defined(__GNUC__)
#define ZELVORA_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define ZELVORA_PRINTF_FORMAT
#endif

namespace zelvora {

// Prints to the host's console, formatted as printf does.
void hostPrint(const char* format, ...) ZELVORA_PRINTF_FORMAT;

// True when the host wants the search stopped: the user interrupted it, or
// the host has its own reason (R: a time limit). Never throws or long-jumps;
// called only on the host's calling thread, outside parallel regions.
bool hostInterruptPending();

}  // namespace zelvora
