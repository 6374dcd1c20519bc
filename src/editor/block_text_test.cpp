// Blocks of a text buffer against a plain token model: random copies,
// cuts, deletions and pastes of ranges that hold characters, line breaks
// and codes, between typing, code inserts and run merges. After every
// step the pages must be well formed and flatten to the model, and a
// copied block in stored form must flatten to the model's slice.

#include "editor/block_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/text_model_test_util.h"

namespace zq {
namespace {

// Stored items (no end byte) as tokens.
Model flatten_stored(const std::vector<uint8_t>& stored) {
  // Stands in for byte 0 of the buffer form, where the first item begins at position 1.
  std::vector<uint8_t> form = {TextBuffer::kLineBreak};
  for (size_t at = 0; at < stored.size();) {
    const uint8_t b = stored[at];
    if (b == TextBuffer::kLineBreak) {
      form.push_back(b);
      at += 1;
    } else if (b == TextBuffer::kCode) {
      const uint8_t len = stored[at + 1];
      form.insert(form.end(), stored.begin() + static_cast<long>(at),
                  stored.begin() + static_cast<long>(at + 2 + len));
      // Puts back the two closing bytes that the stored form drops: 254, 2, x, y becomes 254, 2,
      // x, y, 2, 254.
      form.push_back(len);
      form.push_back(TextBuffer::kCode);
      at += 2u + len;
    } else {
      form.insert(form.end(), stored.begin() + static_cast<long>(at),
                  stored.begin() + static_cast<long>(at + 1 + b));
      form.push_back(b);
      at += 1u + b;
    }
  }
  return flatten(form);
}

// Applies each random edit to a real buffer and to a plain list of tokens, which check() then
// compares. Runs do not appear in the model, so the buffer may divide its characters into runs in
// any way.
class BlockModelRun {
 public:
  explicit BlockModelRun(uint32_t seed) : rng_(seed), buffer_(f_.storage().files()) {
    buffer_.open(0, nullptr, f_.texts());
  }
  ~BlockModelRun() { buffer_.close(); }

  // Worked out from the present contents, since each edit or cut can move the bytes of a token;
  // ask again after every change.
  uint16_t position(size_t token) { return position_of(buffer_.contents(), token); }

  // Two token indexes i <= j.
  std::pair<size_t, size_t> range() {
    // The range holds at most 39 tokens and may be empty, also at the very end of the text.
    size_t i = rng_() % (model_.size() + 1);
    size_t j = std::min(model_.size(), i + rng_() % 40);
    return {i, j};
  }

  // Out of 100 throws, 35 type, 10 insert a code, 5 a line break, 30 work on a block, 12 paste and
  // 8 merge runs.
  void step() {
    const int dice = static_cast<int>(rng_() % 100);
    const size_t at = rng_() % (model_.size() + 1);
    if (dice < 35) {
      // A few characters typed.
      std::vector<uint8_t> run(1 + rng_() % 12);
      for (uint8_t& c : run)
        c = static_cast<uint8_t>(rng_() % 6 == 0 ? ' ' : 'a' + rng_() % 26);
      Model typed;
      for (uint8_t c : run) typed.push_back({Token::kChar, c});
      // The length byte turns the characters into one stored run. It is added after the tokens are
      // built, or it would be counted as a character.
      run.insert(run.begin(), static_cast<uint8_t>(run.size()));
      op_ = "type at " + std::to_string(at);
      insert_items(buffer_, cut_at(buffer_, position(at)), run);
      model_.insert(model_.begin() + static_cast<long>(at), typed.begin(), typed.end());
    } else if (dice < 45) {
      std::vector<uint8_t> data(1 + rng_() % 6);
      for (uint8_t& b : data) b = static_cast<uint8_t>(rng_());
      // The first byte stays within 1 to 100, while the others take any value, 0 and 254 included,
      // so a walk that failed to skip data by its length would go astray.
      data[0] = static_cast<uint8_t>(rng_() % 3 == 0 ? 2 : 1 + rng_() % 100);
      op_ = "code at " + std::to_string(at);
      insert_code_at(buffer_, cut_at(buffer_, position(at)), data);
      model_.insert(model_.begin() + static_cast<long>(at), {Token::kCode, 0, data});
    } else if (dice < 50) {
      const std::vector<uint8_t> lf = {TextBuffer::kLineBreak};
      op_ = "break at " + std::to_string(at);
      insert_items(buffer_, cut_at(buffer_, position(at)), lf);
      model_.insert(model_.begin() + static_cast<long>(at), {Token::kBreak});
    } else if (dice < 80) {
      const auto [i, j] = range();
      const int how = dice < 60 ? 0 : dice < 70 ? 1 : 2;  // copy, cut, delete
      op_ = "block " + std::to_string(how) + " " + std::to_string(i) + ".." +
            std::to_string(j);
      const uint16_t high = cut_at(buffer_, position(j));
      // Cutting at the lower edge may add two bytes below the upper one. The mark moves along with
      // the text, where the plain number in `high` would be stale.
      buffer_.set_mark(TextBuffer::kSavedCursor, high);
      const uint16_t low = cut_at(buffer_, position(i));
      const uint16_t to = buffer_.mark(TextBuffer::kSavedCursor);
      const Model slice(model_.begin() + static_cast<long>(i),
                        model_.begin() + static_cast<long>(j));
      // Copy and cut refill the held block; a delete leaves it as it was for later pastes.
      if (how < 2) {
        held_ = stored_items(buffer_, low, to);
        ASSERT_EQ(flatten_stored(held_), slice) << op_;
        held_model_ = slice;
      }
      if (how >= 1) {
        remove_items(buffer_, low, to);
        model_.erase(model_.begin() + static_cast<long>(i),
                     model_.begin() + static_cast<long>(j));
      }
    } else if (dice < 92) {
      // Keeps repeated pastes from running the text up towards the limit of 16-bit positions. With
      // 1000 bytes held, the step is skipped once the text is longer than 17000.
      if (buffer_.text_length() + held_.size() * 3 > 20000) return;
      op_ = "paste at " + std::to_string(at);
      insert_items(buffer_, cut_at(buffer_, position(at)), held_);
      model_.insert(model_.begin() + static_cast<long>(at), held_model_.begin(),
                    held_model_.end());
    } else {
      // What the line layout does as it passes runs.
      op_ = "merge at " + std::to_string(at);
      buffer_.place(0, position(at));
      // The model is left alone, as merging changes only how characters are divided into runs.
      buffer_.merge_following_runs();
    }
  }

  void check(int step) {
    // The pages are checked first, because the comparisons below read the text through them.
    ASSERT_EQ(buffer_.check_pages(), "") << "step " << step << ": " << op_;
    const std::vector<uint8_t> form = buffer_.contents();
    ASSERT_EQ(form.size(), buffer_.text_length()) << "step " << step;
    ASSERT_EQ(buffer_.contents_backwards(), form) << "step " << step << ": " << op_;
    ASSERT_EQ(flatten(form), model_) << "step " << step << ": " << op_;
    ASSERT_EQ(buffer_.frame_bytes(), frames_of(form)) << "step " << step;
  }

  TextBuffer& buffer() { return buffer_; }

 private:
  std::mt19937 rng_;
  // Declared before the buffer, which is built from its storage and so must be destroyed before
  // it.
  BufferFixture f_;
  TextBuffer buffer_;
  Model model_;
  // Changed only together with held_model_: a paste puts one into the buffer and the other into
  // the model. Both are empty until the first copy or cut.
  std::vector<uint8_t> held_;
  Model held_model_;
  std::string op_;
};

TEST(BlockTextModel, RandomBlockOperationsMatchATokenModel) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    BlockModelRun run(seed);
    int most_pages = 0;
    for (int step = 0; step < 1500; ++step) {
      run.step();
      // A failed ASSERT inside step() or check() leaves only that function, so the loop has to
      // stop itself before going on with a broken state.
      if (::testing::Test::HasFatalFailure()) return;
      run.check(step);
      if (::testing::Test::HasFatalFailure()) return;
      most_pages = std::max(most_pages, run.buffer().page_count());
    }
    // Without this, a text that stayed on one or two pages could pass while hardly testing the
    // moves across page edges.
    EXPECT_GT(most_pages, 2) << "the text should span pages";
  }
}

}  // namespace
}  // namespace zq
