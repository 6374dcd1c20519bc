// Messages for the screen tests: each short text and screen is a run of
// characters that names its own number, and the numbers shown are kept
// in order, so a test sees which message appeared without a system file.

#ifndef ZQ_CONSOLE_RECORDING_TEXTS_TEST_UTIL_H_
#define ZQ_CONSOLE_RECORDING_TEXTS_TEST_UTIL_H_

#include <string>
#include <utility>
#include <vector>

#include "console/messages.h"

namespace zq::testing {

// Short text t reads `before` t `after`; screen n reads "screen n".
class RecordingTexts final : public MessageSource {
 public:
  explicit RecordingTexts(std::string before = "text ", std::string after = "")
      : before_(std::move(before)), after_(std::move(after)) {}

  bool loaded() const override { return true; }
  std::vector<uint8_t> short_text(int t) override {
    texts.push_back(t);
    return run(before_ + std::to_string(t) + after_);
  }
  std::vector<uint8_t> screen(int n) override {
    screens.push_back(n);
    return run("screen " + std::to_string(n));
  }
  std::vector<uint8_t> list_text(int, int) override { return {}; }

  std::vector<int> texts;
  std::vector<int> screens;

 private:
  // One run of characters, then the end of the text.
  static std::vector<uint8_t> run(const std::string& s) {
    std::vector<uint8_t> stream{static_cast<uint8_t>(s.size())};
    stream.insert(stream.end(), s.begin(), s.end());
    stream.push_back(0);
    return stream;
  }

  std::string before_;
  std::string after_;
};

}  // namespace zq::testing

#endif  // ZQ_CONSOLE_RECORDING_TEXTS_TEST_UTIL_H_
