#include "app/start.h"

namespace app {

int start_program() { return 0; }

}  // namespace app
