#include "platform/runtime/runtime.h"

namespace runtime {

int application_main(int, char**, int (*start)()) { return start(); }

}  // namespace runtime
