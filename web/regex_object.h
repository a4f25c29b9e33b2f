#pragma once

namespace web {
class RegexObject;
}
