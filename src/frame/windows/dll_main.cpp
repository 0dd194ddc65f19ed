/*
 * Forwards the loader's entry call to the attach hook with its reason.
 */
#include <windows.h>

#include "frame/load_hook.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID);

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) { return kolac::LibraryAttachHook(reason); }
