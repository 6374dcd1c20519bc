// Helpers shared by the storage tests.

#ifndef ZQ_STORAGE_STORAGE_TEST_UTIL_H_
#define ZQ_STORAGE_STORAGE_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/control.h"

namespace zq {

// The ErrorAbort that `f` raises; a test failure when it raises none.
template <typename F>
ErrorAbort abort_of(F&& f) {
  try {
    f();
  } catch (const ErrorAbort& e) {
    return e;
  }
  ADD_FAILURE() << "no error was raised";
  return ErrorAbort(0);
}

inline std::vector<uint8_t> bytes_of(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace zq

#endif  // ZQ_STORAGE_STORAGE_TEST_UTIL_H_
