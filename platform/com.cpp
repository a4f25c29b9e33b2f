/*
 * Keeps a per-thread count of initialisations that uninitialising never drops below zero;
 * initialised means above zero.
 */
#include "platform/com.h"

namespace platform {
namespace {

thread_local int initialisations = 0;

}  // namespace

void com_initialize() { ++initialisations; }

void com_uninitialize() {
  if (initialisations > 0) --initialisations;
}

bool com_initialized() { return initialisations > 0; }

}  // namespace platform
