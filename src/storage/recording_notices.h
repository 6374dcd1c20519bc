// StorageNotices for tests: remembers what storage showed and how long it
// paused, and never waits.

#ifndef ZQ_STORAGE_RECORDING_NOTICES_H_
#define ZQ_STORAGE_RECORDING_NOTICES_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/storage_notices.h"

namespace zq {

class RecordingNotices final : public StorageNotices {
 public:
  void show_message(int number, std::string_view file_name) override {
    messages.emplace_back(number, std::string(file_name));
  }
  void pause(int units) override {
    paused_units += units;
    if (on_pause) on_pause();
  }
  void show_array_full() override { ++array_full; }

  int count(int number) const {
    int n = 0;
    for (const auto& m : messages) n += m.first == number;
    return n;
  }

  std::vector<std::pair<int, std::string>> messages;
  int paused_units = 0;
  int array_full = 0;
  // Runs at every pause: what other stations do meanwhile.
  std::function<void()> on_pause;
  bool wait_given_up() override { return given_up; }
  bool given_up = false;
};

}  // namespace zq

#endif  // ZQ_STORAGE_RECORDING_NOTICES_H_
