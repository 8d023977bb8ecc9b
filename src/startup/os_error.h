#pragma once
// The text of a system error code, as fatal reports show it: "<description> (os error <code>)".

#include <string>

namespace tavrel::startup {

std::string describe_os_error(int code);

}  // namespace tavrel::startup
