// Literal messages of the program itself. The translatable built-in texts
// are fields of ProgramDefaults (builders/program_defaults.h).

#ifndef ZQ_RUNTIME_BUILT_IN_TEXTS_H_
#define ZQ_RUNTIME_BUILT_IN_TEXTS_H_

namespace zq {

// Literal messages of start-up and the error path.
inline constexpr char kCantOpen[] = "Can't open ";
inline constexpr char kCantAccessSystemFile[] = "Can't access ZQ.SYS ";
inline constexpr char kExecutionError[] = "COMMAND LINE EXECUTION ERROR";
inline constexpr char kInputFileNameError[] = "INPUT FILENAME ERROR";

}  // namespace zq

#endif  // ZQ_RUNTIME_BUILT_IN_TEXTS_H_
