// The text buffer's test model: the text as a plain sequence of tokens
// (characters, line breaks, codes), a fixture with the page scratch file
// and a text file in memory, and the flattening of the buffer form into
// tokens with its checks.

#ifndef ZQ_EDITOR_TEXT_MODEL_TEST_UTIL_H_
#define ZQ_EDITOR_TEXT_MODEL_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <vector>

#include "editor/text_buffer.h"
#include "platform/memory_env.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"

namespace zq {

// A token: a character (0..255 with is_char), a line break, or a code.
struct Token {
  enum Kind { kChar, kBreak, kCode } kind;
  uint8_t ch = 0;
  std::vector<uint8_t> data = {};
  bool operator==(const Token&) const = default;
};
using Model = std::vector<Token>;

class BufferFixture {
 public:
  explicit BufferFixture(int cache_buffers = 8)
      : storage_(env_, notices_, StorageOptions{.cache_buffers = cache_buffers}) {
    storage_.files().register_file(kPageScratchFileNumber, "/pages.tmp", 0);
    EXPECT_TRUE(storage_.files().open(kPageScratchFileNumber));
    storage_.files().register_file(kTextFileNumber, "/texts.txx", 32);
    EXPECT_TRUE(storage_.files().open(kTextFileNumber));
    storage_.text_store().initialize();
  }
  Storage& storage() { return storage_; }
  ObjectStore& texts() { return storage_.text_store(); }
  FileControlBlock& pages() { return storage_.files().at(kPageScratchFileNumber); }

 private:
  MemoryEnv env_;
  RecordingNotices notices_;
  Storage storage_;
};

// Checks that the buffer form is a sentinel and well-formed items, and
// flattens it into tokens.
inline Model flatten(const std::vector<uint8_t>& form) {
  Model out;
  EXPECT_FALSE(form.empty());
  EXPECT_EQ(form[0], TextBuffer::kLineBreak) << "the sentinel";
  for (size_t at = 1; at < form.size();) {
    const uint8_t b = form[at];
    if (b == TextBuffer::kLineBreak) {
      out.push_back({Token::kBreak});
      at += 1;
    } else if (b == TextBuffer::kCode) {
      const uint8_t len = form[at + 1];
      EXPECT_EQ(form[at + 2 + len], len) << "code length at " << at;
      EXPECT_EQ(form[at + 3 + len], TextBuffer::kCode) << "code end at " << at;
      out.push_back(
          {Token::kCode, 0,
           std::vector<uint8_t>(form.begin() + at + 2, form.begin() + at + 2 + len)});
      at += len + 4;
    } else {
      EXPECT_NE(b, 0) << "an empty run at " << at;
      EXPECT_EQ(form[at + b + 1], b) << "run trailer at " << at;
      for (int i = 0; i < b; ++i) out.push_back({Token::kChar, form[at + 1 + i]});
      at += b + 2;
    }
    if (::testing::Test::HasFailure()) return out;
  }
  return out;
}

// The logical position of token i (the item or character), or the end.
inline uint16_t position_of(const std::vector<uint8_t>& form, size_t token) {
  size_t seen = 0;
  for (size_t at = 1; at < form.size();) {
    const uint8_t b = form[at];
    if (b == TextBuffer::kLineBreak || b == TextBuffer::kCode) {
      if (seen++ == token) return static_cast<uint16_t>(at);
      at += b == TextBuffer::kCode ? form[at + 1] + 4 : 1;
    } else {
      if (token < seen + b) return static_cast<uint16_t>(at + 1 + (token - seen));
      seen += b;
      at += b + 2;
    }
  }
  return static_cast<uint16_t>(form.size());
}

// The framing bytes of a buffer form: one per run, two per code.
inline size_t frames_of(const std::vector<uint8_t>& form) {
  size_t frames = 0;
  for (size_t at = 1; at < form.size();) {
    const uint8_t b = form[at];
    if (b == TextBuffer::kLineBreak) {
      at += 1;
    } else if (b == TextBuffer::kCode) {
      frames += 2, at += form[at + 1] + 4;
    } else {
      frames += 1, at += b + 2;
    }
  }
  return frames;
}

}  // namespace zq

#endif  // ZQ_EDITOR_TEXT_MODEL_TEST_UTIL_H_
