// Writing the system file from its contents, and reading it back.

#ifndef ZQ_CONSOLE_SYSTEM_FILE_WRITER_H_
#define ZQ_CONSOLE_SYSTEM_FILE_WRITER_H_

#include <string>

#include "platform/env.h"
#include "console/system_file_source.h"

namespace zq {

// Writes `contents` as a new system file at `path` (replacing any file
// there). The file is written whole or not at all: it is built under a
// temporary name and renamed into place.
Status write_system_file(Env& env, const std::string& path,
                         const SystemFileContents& contents);

// Reads a system file back into contents (for printing it as source).
Result<SystemFileContents> read_system_file(Env& env, const std::string& path);

// The report definition record of the model report that new reports copy:
// panel 0, kind 0, destination the screen, the name in `name_pointer`.
std::vector<uint8_t> model_report_record(uint32_t name_pointer);

}  // namespace zq

#endif  // ZQ_CONSOLE_SYSTEM_FILE_WRITER_H_
