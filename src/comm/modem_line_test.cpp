// The timing of a dial against a scripted port on a clock the test
// drives: every poll of the port and every sleep is one tick.

#include "comm/modem_line.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "comm/dial_text.h"
#include "comm/modem_replies.h"
#include "comm/modem_script.h"
#include "platform/memory_env.h"

namespace zq {
namespace {

// Reading ticks() does not move the clock, so checking a deadline costs nothing and a measured
// span is exactly the number of polls and sleeps in it.
class TickingEnv final : public EnvWrapper {
 public:
  explicit TickingEnv(Env& target, uint32_t start) : EnvWrapper(target), now(start) {}
  uint32_t ticks() override { return now; }
  void sleep_ms(int) override { ++now; }
  uint32_t now;
};

// Takes every byte (or none: a line that never becomes ready) and hands
// out the queued replies, one a poll; every poll costs a tick.
class ScriptedPort final : public SerialPort {
 public:
  explicit ScriptedPort(TickingEnv& clock) : clock_(clock) {}
  Status configure(const Framing&) override { return Status::ok(); }
  Result<Sent> write_byte(uint8_t byte, int) override {
    ++clock_.now;
    // The tick is already spent when the byte is refused, so 73 refusals bring ModemLine::send to
    // its time-out.
    if (!takes_bytes) return Sent::kTimedOut;
    sent.push_back({byte, clock_.now});
    return Sent::kSent;
  }
  Result<std::optional<uint8_t>> read_byte(int) override {
    ++clock_.now;
    // An empty optional is a poll that heard nothing, not a failure, so receive() goes on polling
    // until its ticks are used up.
    if (replies.empty()) return std::optional<uint8_t>();
    const uint8_t b = replies.front();
    replies.pop_front();
    return std::optional<uint8_t>(b);
  }
  Status discard_input() override { return Status::ok(); }
  // The value false inside a Result is not an error: ModemLine tests only whether the call failed,
  // so init() and hang_up() do not mark the line lost.
  Result<bool> set_control_lines(bool, bool) override { return false; }
  std::optional<uint8_t> modem_status() override { return std::nullopt; }

  struct Byte {
    uint8_t byte;
    uint32_t tick;
  };
  std::vector<Byte> sent;
  std::deque<uint8_t> replies;
  bool takes_bytes = true;

 private:
  TickingEnv& clock_;
};

// The parameter is the tick at which the clock starts.
class ModemLineTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  MemoryEnv memory_;
  // Every case also runs with the clock about to wrap.
  TickingEnv clock_{memory_, GetParam()};
  // The port and the line keep references to the members above them, so the order of declaration
  // matters.
  ScriptedPort port_{clock_};
  ModemLine line_{port_, clock_};
};

TEST_P(ModemLineTest, TheCharacterAfterACommaWaitsItsPause) {
  send_modem_script(line_, "9,12", [] {});
  ASSERT_EQ(port_.sent.size(), 4u);
  EXPECT_EQ(port_.sent[1].byte, ',');
  EXPECT_EQ(port_.sent[2].byte, '1');
  // The comma is stamped at tick T, 35 sleeps follow, and the write of "1" costs one more, which
  // makes the gap 36.
  EXPECT_GE(port_.sent[2].tick - port_.sent[1].tick,
            static_cast<uint32_t>(ModemLine::kCommaPauseTicks));
  EXPECT_LT(port_.sent[2].tick - port_.sent[1].tick,
            static_cast<uint32_t>(ModemLine::kCommaPauseTicks + 3));
  EXPECT_LT(port_.sent[3].tick - port_.sent[2].tick, 3u);
}

// Four polls bring the four bytes and nine empty ones end the wait, 13 ticks in all. Without the
// restart the flush would end about nine ticks after it began.
TEST_P(ModemLineTest, ASilenceWaitRestartsWithEveryByteHeard) {
  port_.replies = {'O', 'K', '\r', '\n'};
  const uint32_t start = clock_.now;
  line_.flush_until_silent();
  EXPECT_EQ(line_.heard(), "OK\r\n");
  EXPECT_GE(clock_.now - start, static_cast<uint32_t>(ModemLine::kSilenceTicks + 4));
  EXPECT_LT(clock_.now - start, static_cast<uint32_t>(ModemLine::kSilenceTicks + 8));
}

TEST_P(ModemLineTest, AChatteringModemIsHeardOnlyAsFarBackAsTheLimit) {
  const std::string reply = "\r\nBUSY\r\n";
  // This queues 8000 bytes. Each time the kept text reaches 1024 it is halved before the next byte
  // is added, so 832 remain at the end, with the last reply whole.
  for (int i = 0; i < 1000; ++i)
    port_.replies.insert(port_.replies.end(), reply.begin(), reply.end());
  line_.flush_until_silent();
  EXPECT_LE(line_.heard().size(), ModemLine::kHeardLimit);
  EXPECT_TRUE(line_.heard().ends_with(reply));
}

// Nine settle sleeps and 73 refused writes make 82 ticks. Every later step finds the line stopped
// and costs none, and the script returns before it reaches the "?" that would call the prompt.
TEST_P(ModemLineTest, ALineThatTakesNoByteEndsTheDialAfterOneTimeOut) {
  port_.takes_bytes = false;
  const uint32_t start = clock_.now;
  int prompts = 0;
  run_dial_sequence(line_, "5", false, [&] { ++prompts; });
  EXPECT_TRUE(line_.stalled());
  EXPECT_FALSE(line_.lost());
  EXPECT_EQ(prompts, 0);
  // The settle wait, the first carriage return's time-out, nothing more.
  const uint32_t spent = clock_.now - start;
  EXPECT_GE(spent, static_cast<uint32_t>(ModemLine::kSilenceTicks +
                                         ModemLine::kTransmitTimeoutTicks));
  EXPECT_LT(spent, static_cast<uint32_t>(ModemLine::kSilenceTicks +
                                         ModemLine::kTransmitTimeoutTicks + 4));
}

// The second start lies 16 ticks before the 32-bit clock wraps, so the comma pause and the
// transmit time-out both run across zero. They keep their length only because elapsed time is an
// unsigned difference.
INSTANTIATE_TEST_SUITE_P(Clocks, ModemLineTest, ::testing::Values(1000u, 0xFFFFFFF0u));

// Where ERROR is followed by BUSY the later line decides, and a plain OK never replaces a failure.
TEST(DialOutcome, IsTheLastFailingResultLine) {
  const struct {
    const char* heard;
    DialOutcome outcome;
  } cases[] = {
      {"", DialOutcome::kSilent},
      {"AT&F\r\r\nOK\r\n", DialOutcome::kAnswered},
      {"ATDT555\r\r\nBUSY\r\n", DialOutcome::kBusy},
      {"ATDT5\r\r\nNO CARRIER\r\n", DialOutcome::kNoCarrier},
      {"\r\nNO DIALTONE\r\n", DialOutcome::kNoDialTone},
      {"\r\nNO ANSWER\r\n", DialOutcome::kNoAnswer},
      {"\r\nERROR\r\nATDT5\r\r\nBUSY\r\n", DialOutcome::kBusy},
      // An echoed command line is no reply.
      {"ATDTBUSY\r\r\nOK\r\n", DialOutcome::kAnswered},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dial_outcome(c.heard), c.outcome) << c.heard;
  }
}

// Leading blanks are skipped and trailing ones kept. A digit further into a field does not count,
// so "Ltd 4" is passed over for "12 Quay", and no match gives an empty string.
TEST(NumberFromListFields, TheFirstFieldThatStartsWithADigitFromThatDigit) {
  const struct {
    std::vector<std::string> fields;
    const char* number;
  } cases[] = {
      {{"Harbour Tools   ", "023 9282 1144  "}, "023 9282 1144  "},
      {{"                ", "   555-1234"}, "555-1234"},
      {{"Ltd 4", "12 Quay", "555"}, "12 Quay"},
      {{"Baker & Sons", "    "}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_from_list_fields(c.fields), c.number) << c.number;
  }
}

}  // namespace
}  // namespace zq
