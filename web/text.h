#pragma once

#include "platform/text.h"

namespace web {

using platform::Bytes;
using platform::Text;

}  // namespace web
