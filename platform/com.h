#pragma once
// Per-thread COM initialisation in place of CoInitialize / CoUninitialize. Each thread keeps its
// own count: components that need COM can be created only while the calling thread's count is
// above zero. Uninitialising a thread that has no initialisation left does nothing.

namespace platform {

void com_initialize();
void com_uninitialize();
bool com_initialized();

}  // namespace platform
