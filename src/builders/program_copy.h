// Writing a copy of the running program with other built-in defaults, and
// reading the defaults the running program carries.
//
// A copy is the executable image of the running program (without the
// trailer it may carry itself) followed by a trailer with the new
// defaults. It is written to a temporary file beside the target, made
// durable and then renamed into place: a failed or interrupted build
// leaves the old file (or none), never a half-written copy.

#ifndef ZQ_BUILDERS_PROGRAM_COPY_H_
#define ZQ_BUILDERS_PROGRAM_COPY_H_

#include <string>

#include "builders/defaults_trailer.h"
#include "builders/program_defaults.h"
#include "platform/env.h"

namespace zq {

struct CopyOutcome {
  enum class Failure {
    kNone,
    kRunningProgram,  // the target is the running program itself
    kReadProgram,     // the running program's file cannot be read
    kCreate,          // the temporary file cannot be created
    kWrite,           // a write, the sync or the rename failed
  };
  Failure failure = Failure::kNone;
  int dos_error = 0;

  bool ok() const { return failure == Failure::kNone; }
};

// The trailer of the program file `program` (host path); kNone when the
// file cannot be read or carries none.
DecodedTrailer read_program_defaults(Env& env, const std::string& program);

// Writes `target` (host path) as a copy of the program file `program`
// carrying `defaults`.
CopyOutcome write_program_copy(Env& env, const std::string& program,
                               const std::string& target,
                               const ProgramDefaults& defaults);

// The temporary file a copy of `target` is written to.
std::string temporary_copy_path(const std::string& target);

}  // namespace zq

#endif  // ZQ_BUILDERS_PROGRAM_COPY_H_
