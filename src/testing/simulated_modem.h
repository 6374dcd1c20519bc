// A Hayes modem for tests, on the other side of a pseudo-terminal.
//
// The program under test opens device() as its serial port (ZQ_COM1, or
// the test's own SerialPort). A thread on the master side keeps every
// byte the program sends, echoes it as a modem at factory settings does,
// and answers each command line that begins with "AT" when its carriage
// return arrives: a dial command (ATD...) with the answer the test chose,
// every other command with OK. A silent modem neither echoes nor answers
// (a port with nothing on it); a vanishing one closes the master side
// when the dial command arrives, as a modem switched off or a USB adapter
// pulled out in the middle of a dial.
//
// Tests wait for what the modem received with a deadline.

#ifndef ZQ_TESTING_SIMULATED_MODEM_H_
#define ZQ_TESTING_SIMULATED_MODEM_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zq::testing {

class SimulatedModem {
 public:
  enum class Answer { kOk, kNoCarrier, kBusy, kNoDialTone, kSilent, kVanish };

  explicit SimulatedModem(Answer dial_answer = Answer::kOk);
  ~SimulatedModem();
  SimulatedModem(const SimulatedModem&) = delete;
  SimulatedModem& operator=(const SimulatedModem&) = delete;

  // The path of the pseudo-terminal's program side.
  const std::string& device() const { return device_; }
  // Every byte received so far.
  std::string received() const;
  // Waits until `done` holds for the bytes received, at most `timeout`.
  bool wait_for(const std::function<bool(const std::string& received)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Whether the master side was closed (a vanishing modem after the dial).
  bool vanished() const;

 private:
  void run();
  void answer(const std::string& command);
  void reply(const std::string& text);

  Answer dial_answer_;
  int master_ = -1;
  // The program side, kept open so that the line stays set up between
  // the program's opens.
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  std::string device_;
  std::string line_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  bool vanished_ = false;
  std::thread thread_;
};

}  // namespace zq::testing

#endif  // ZQ_TESTING_SIMULATED_MODEM_H_
