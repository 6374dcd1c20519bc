// The numbered errors as the tools report them: the number, what it means
// in words, and the notice that came with it (the file and the place).

#ifndef ZQ_TOOLS_TOOL_ERRORS_H_
#define ZQ_TOOLS_TOOL_ERRORS_H_

#include <string>

#include "platform/control.h"

namespace zq {

// "error 187 (a panel that does not exist or cannot be used): NOTICE".
std::string error_in_words(const ErrorAbort& error);

}  // namespace zq

#endif  // ZQ_TOOLS_TOOL_ERRORS_H_
