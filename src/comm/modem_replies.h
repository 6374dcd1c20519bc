// What a Hayes modem's replies say about a dial.
//
// A modem at factory settings echoes each command and answers it with a
// result line between CR LF pairs ("OK", "BUSY", ...). The replies heard
// during a dial are read line by line; a line that is exactly one of the
// failing result codes names the outcome (the last one heard wins), echoed
// command lines never match.

#ifndef ZQ_COMM_MODEM_REPLIES_H_
#define ZQ_COMM_MODEM_REPLIES_H_

#include <string_view>

namespace zq {

enum class DialOutcome {
  kSilent,    // nothing heard at all: no modem, or one switched off
  kAnswered,  // replies, none of them a failure
  kBusy,
  kNoCarrier,
  kNoDialTone,
  kNoAnswer,
  kError,
};

DialOutcome dial_outcome(std::string_view heard);

}  // namespace zq

#endif  // ZQ_COMM_MODEM_REPLIES_H_
