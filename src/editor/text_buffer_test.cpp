// The text buffer against a model: the text as a plain sequence of tokens
// (characters, line breaks, codes). Random edits go to both; after every
// step the pages must walk forwards and backwards to the same well-formed
// bytes, which must flatten to the model, and packing then loading must
// give the text back.

#include "editor/text_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/text_model_test_util.h"
#include "platform/control.h"
#include "platform/memory_env.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"

namespace zq {
namespace {

// Keeps a token model and a real buffer side by side and applies one random edit at a time to
// both. `step` picks a token, places the cursor on it and edits; `check` then flattens the
// buffer's bytes and compares them with the model. Run boundaries do not exist in the model, so
// however the buffer divides characters into runs, the tokens must come out equal.
// `check_round_trip` swaps the edited buffer for one loaded from its own saved text, and later
// steps go on from there. The seed fixes the sequence of edits.
class ModelRun {
 public:
  explicit ModelRun(uint32_t seed) : rng_(seed), buffer_(f_.storage().files()) {
    buffer_.open(0, nullptr, f_.texts());
  }
  ~ModelRun() { buffer_.close(); }

  // Token indexes count no framing bytes, so the position is worked out from the present bytes on
  // each call. For "ab" the form is 255, 2, a, b, 2 and token 1 gives position 3. An index equal
  // to the model's size gives the end of the text.
  void place(size_t token) {
    const std::vector<uint8_t> form = buffer_.contents();
    buffer_.place(0, position_of(form, token));
  }

  void step() {
    // The branches below fall through when the token does not suit them. A 60 that does not land
    // on a character inserts a code instead of deleting, and an 85 that does not land on a code
    // cuts the run.
    const int dice = static_cast<int>(rng_() % 100);
    const size_t at = model_.empty() ? 0 : rng_() % (model_.size() + 1);
    place(at);
    last_op_ = std::to_string(dice) + " at token " + std::to_string(at) + " pos " +
               std::to_string(buffer_.cursor());
    if (dice < 55) {
      const uint8_t c = static_cast<uint8_t>(rng_() % 5 == 0 ? ' ' : 'a' + rng_() % 26);
      buffer_.insert_char(c);
      model_.insert(model_.begin() + at, {Token::kChar, c});
    } else if (dice < 75 && at < model_.size() && model_[at].kind == Token::kChar) {
      size_t k = 1 + rng_() % 4;
      // Characters that are neighbours in the model may lie in separate runs, so the count is
      // capped at what the current run still holds from the cursor on. The model then erases
      // exactly the same number.
      k = std::min<size_t>(k, buffer_.run_left());
      buffer_.delete_chars(static_cast<uint32_t>(k));
      model_.erase(model_.begin() + at, model_.begin() + at + k);
    } else if (dice < 82) {
      std::vector<uint8_t> data(1 + rng_() % 6);
      // Data bytes may take any value, including 0, 254 and 255, so a walk in either direction has
      // to go by the length bytes and cannot search for a marker.
      for (uint8_t& b : data) b = static_cast<uint8_t>(rng_());
      data[0] = static_cast<uint8_t>(1 + rng_() % 100);
      buffer_.insert_code(data);
      model_.insert(model_.begin() + at, {Token::kCode, 0, data});
    } else if (dice < 88 && at < model_.size() && model_[at].kind == Token::kCode) {
      buffer_.remove_code();
      model_.erase(model_.begin() + at);
    } else if (dice < 94) {
      // Cutting and merging move only run boundaries, so neither this branch nor the next touches
      // the model.
      buffer_.cut_run_at_cursor();
    } else {
      buffer_.merge_following_runs();
    }
  }

  // The page chain is checked first because both walks depend on its links. An ASSERT leaves only
  // this method, so the caller has to ask for a fatal failure itself before it goes on.
  void check(int step) {
    ASSERT_EQ(buffer_.check_pages(), "") << "step " << step << ": " << last_op_;
    const std::vector<uint8_t> form = buffer_.contents();
    ASSERT_EQ(form.size(), buffer_.text_length()) << "step " << step;
    ASSERT_EQ(buffer_.contents_backwards(), form) << "step " << step;
    ASSERT_EQ(flatten(form), model_) << "step " << step;
    ASSERT_EQ(buffer_.frame_bytes(), frames_of(form)) << "step " << step;
  }

  // Packs, loads the packed object into a fresh buffer and packs that.
  void check_round_trip() {
    const uint32_t packed = buffer_.save();
    if (model_.empty()) {
      EXPECT_EQ(packed, 0u);
      return;
    }
    ASSERT_NE(packed, 0u);
    const std::vector<uint8_t> stored(f_.texts().read(packed).data().begin(),
                                      f_.texts().read(packed).data().end());
    ASSERT_EQ(stored.back(), 0);
    TextBuffer again(f_.storage().files());
    // Both buffers use the same page scratch file and only one may be open on it, so this one
    // closes before `again` opens, and `again` closes before this one reopens.
    buffer_.close();
    again.open(packed, &f_.texts(), f_.texts());
    EXPECT_EQ(flatten(again.contents()), model_);
    const uint32_t repacked = again.save();
    const std::vector<uint8_t> restored(f_.texts().read(repacked).data().begin(),
                                        f_.texts().read(repacked).data().end());
    EXPECT_EQ(restored, stored) << "pack, load, pack changed the stream";
    again.close();
    // Reopening from the packed object keeps the model valid and leaves the buffer open, as the
    // next step and the destructor need.
    buffer_.open(packed, &f_.texts(), f_.texts());
  }

  TextBuffer& buffer() { return buffer_; }
  const Model& model() const { return model_; }

 private:
  std::mt19937 rng_;
  // Must stay declared before `buffer_`, which is constructed from this fixture's file table and
  // is destroyed first.
  BufferFixture f_;
  TextBuffer buffer_;
  Model model_;
  std::string last_op_;  // for failure messages
};

TEST(TextBufferModel, RandomEditsWalkBothWaysAndPackBack) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    ModelRun run(seed);
    for (int step = 0; step < 1500; ++step) {
      run.step();
      run.check(step);
      if (::testing::Test::HasFatalFailure()) return;
      // Holds at steps 299, 599, 899, 1199 and 1499, so each seed makes five round trips, and the
      // page count below is taken from a freshly loaded buffer.
      if (step % 300 == 299) {
        run.check_round_trip();
        run.check(step);
      }
    }
    EXPECT_GT(run.buffer().page_count(), 2) << "the text should span pages";
  }
}

TEST(TextBuffer, EmptyTextIsTheSentinelAloneAndSavesAsNoObject) {
  BufferFixture f;
  TextBuffer buffer(f.storage().files());
  buffer.open(0, nullptr, f.texts());
  EXPECT_EQ(buffer.contents(), std::vector<uint8_t>{TextBuffer::kLineBreak});
  EXPECT_EQ(buffer.page_count(), 1);
  EXPECT_EQ(buffer.save(), 0u);
  buffer.close();
}

TEST(TextBuffer, LoadKeepsTheStoredBytesAndPackGivesThemBack) {
  // Written byte by byte: "ab", break, code {66,1,1,0,1}, "c", break, end.
  const std::vector<uint8_t> stream = {2, 'a', 'b', 255, 254, 5,   66, 1,
                                       1, 0,   1,   1,   'c', 255, 0};
  BufferFixture f;
  const uint32_t text = f.texts().store(stream);
  TextBuffer buffer(f.storage().files());
  buffer.open(text, &f.texts(), f.texts());
  const std::vector<uint8_t> form = {255, 2, 'a', 'b', 2,   255, 254, 5, 66, 1,
                                     1,   0, 1,   5,   254, 1,   'c', 1, 255};
  EXPECT_EQ(buffer.contents(), form);
  // Two runs add one trailing length each and the code adds its closing length and 254, which
  // makes 4.
  EXPECT_EQ(buffer.frame_bytes(), 4u);
  // The form has 19 bytes, and 19 - 4 = 15 is the stream's size: the sentinel, which is not
  // stored, makes up for the end marker, which the form does not contain.
  EXPECT_EQ(buffer.stored_size(), stream.size());
  const uint32_t packed = buffer.save();
  EXPECT_NE(packed, text) << "packing makes a new object";
  const ObjectBuffer& out = f.texts().read(packed);
  EXPECT_EQ(std::vector<uint8_t>(out.data().begin(), out.data().end()), stream);
  buffer.close();
}

TEST(TextBuffer, DamagedStreamsAreRefusedWithANotice) {
  // In the third stream the run of 2 fits the object exactly, so the missing 0 is all that can be
  // noticed.
  const std::vector<std::vector<uint8_t>> damaged = {
      {5, 'a', 'b', 0},           // a run longer than the object
      {254, 9, 66, 1, 0},         // a code longer than the object
      {'a' - 'a' + 2, 'x', 'y'},  // no end marker
      {254},                      // a code with no length
  };
  for (const std::vector<uint8_t>& stream : damaged) {
    BufferFixture f;
    const uint32_t text = f.texts().store(stream);
    // Counted before the failing `open`. No `close` follows it, so `open` itself has to cut the
    // scratch file back before the error leaves it.
    const uint32_t blocks = f.pages().count;
    TextBuffer buffer(f.storage().files());
    try {
      buffer.open(text, &f.texts(), f.texts());
      ADD_FAILURE() << "a damaged text was loaded";
    } catch (const ErrorAbort& e) {
      EXPECT_EQ(e.number(), TextBuffer::kInternalEndTooSoon);
      EXPECT_NE(e.notice().find("Damaged long text: object " + std::to_string(text)),
                std::string::npos)
          << e.notice();
    }
    EXPECT_FALSE(buffer.is_open());
    EXPECT_EQ(f.pages().count, blocks) << "the pages were given back";
  }
}

TEST(TextBuffer, EmptiedPagesAreReusedBeforeNewBlocksAndCloseCutsTheFile) {
  BufferFixture f;
  // Something of another user below the buffer's pages stays.
  f.storage().cache().write_bytes(f.pages(), 0, std::vector<uint8_t>(700, 7));
  // 700 bytes reach into a second 512-byte block, so blocks 0 and 1 belong to the other user and
  // the buffer's first page is block 2.
  f.pages().count = 2;
  TextBuffer buffer(f.storage().files());
  buffer.open(0, nullptr, f.texts());
  EXPECT_EQ(buffer.first_page(), 2);
  buffer.place(0, 1);
  for (int i = 0; i < 1200; ++i) {
    buffer.insert_char(i % 9 == 0 ? ' ' : 'x');
    // Steps past the character just inserted, so that the next one lands behind it.
    buffer.move_in_run(1);
    // At 253 characters with the cursor on the trailing length byte the run is full, and the
    // cursor moves on to the item after it. The 1200 characters take at least 1211 bytes with
    // sentinel and framing, more than two pages can hold.
    if (buffer.run_left() == 0 && buffer.item_byte() == TextBuffer::kMaxRun) {
      buffer.seek(buffer.item_end_position());
      buffer.step_forward();
    }
  }
  const int pages = buffer.page_count();
  ASSERT_GE(pages, 3);
  const uint16_t high_water = buffer.next_page_number();
  // Deleting everything but the sentinel empties all pages but one.
  while (buffer.text_length() > 1) {
    buffer.place(0, 1);
    buffer.delete_chars(buffer.run_left());
  }
  EXPECT_EQ(buffer.page_count(), 1);
  EXPECT_NE(buffer.free_pages(), 0);
  for (int i = 0; i < 1200; ++i) {
    buffer.place(0, 1);
    buffer.insert_char('y');
  }
  // The page number counter stands still only if the second filling takes its pages from the free
  // chain.
  EXPECT_EQ(buffer.next_page_number(), high_water) << "freed pages come first";
  buffer.close();
  EXPECT_EQ(f.pages().count, 2u);
  std::vector<uint8_t> below(700);
  f.storage().cache().read_bytes(f.pages(), 0, below);
  EXPECT_EQ(below, std::vector<uint8_t>(700, 7));
}

TEST(TextBuffer, FullRunSplitsAfterABlankOrAtThreeQuarters) {
  struct Case {
    std::string text;  // a run of 253 characters
    size_t first;      // characters the first run keeps
  };
  std::string with_blank(253, 'a');
  with_blank[100] = ' ';
  // The blank at index 100 stays with the first run, which keeps 101 characters. Without a blank
  // the cut falls at three quarters of 253, rounded down to 189.
  const Case cases[] = {{with_blank, 101}, {std::string(253, 'b'), 189}};
  for (const Case& c : cases) {
    BufferFixture f;
    std::vector<uint8_t> stream = {253};
    stream.insert(stream.end(), c.text.begin(), c.text.end());
    stream.push_back(0);
    const uint32_t text = f.texts().store(stream);
    TextBuffer buffer(f.storage().files());
    buffer.open(text, &f.texts(), f.texts());
    buffer.place(0, 254);  // after the last character
    buffer.insert_char('z');
    const std::vector<uint8_t> form = buffer.contents();
    EXPECT_EQ(form[1], c.first);
    EXPECT_EQ(form[1 + c.first + 1], c.first);
    EXPECT_EQ(form[1 + c.first + 2], 253 - c.first + 1);
    // The sentinel, two framed runs and 254 characters make 259 bytes in both cases: 1 + 103 + 155
    // with the blank, 1 + 191 + 67 without.
    EXPECT_EQ(form.size(), 1u + 2 + c.first + 2 + (254 - c.first));
    buffer.close();
  }
}

TEST(TextBuffer, RunsMergeUpTo253Characters) {
  struct Case {
    uint8_t left, right;
    bool merged;
  };
  // 100 + 153 is exactly the longest run. A run of 254 could not be written, since a leading 254
  // means a code, so the second pair has to stay apart.
  for (const Case& c : {Case{100, 153, true}, Case{100, 154, false}}) {
    BufferFixture f;
    std::vector<uint8_t> stream = {c.left};
    stream.insert(stream.end(), c.left, 'l');
    stream.push_back(c.right);
    stream.insert(stream.end(), c.right, 'r');
    stream.push_back(0);
    const uint32_t text = f.texts().store(stream);
    TextBuffer buffer(f.storage().files());
    buffer.open(text, &f.texts(), f.texts());
    buffer.place(0, 1);
    buffer.merge_following_runs();
    EXPECT_EQ(buffer.contents()[1], c.merged ? c.left + c.right : c.left);
    // Each run has one framing byte, so a merge shows as one fewer.
    EXPECT_EQ(buffer.frame_bytes(), c.merged ? 1u : 2u);
    buffer.close();
  }
}

}  // namespace
}  // namespace zq
