/*
 * Cuts a transaction file into headers, panel and index numbers and lists of field values, with
 * one position that only moves forward. The caller asks for the parts in the order the transaction
 * type gives them. A list is read by items through number and value, and value takes its texts
 * from quoted. Damage shows as an empty optional, a false return or the value's damaged flag.
 */
#include "exchange/transaction_reader.h"

#include <limits>

#include "storage/content_stream.h"

namespace zq {

namespace {

bool is_space(int c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
bool is_line_end(int c) { return c == '\r' || c == '\n'; }
constexpr uint8_t kBoldBits = 1;
constexpr uint8_t kUnderlineBits = 2;

}  // namespace

void TransactionReader::skip_space() {
  while (is_space(peek())) ++at_;
}

std::optional<std::string> TransactionReader::header() {
  skip_space();
  std::string line;
  while (!at_end() && !is_line_end(peek())) {
    // A longer line is cut at the limit but still read to its end, so the next item starts in the
    // right place.
    if (line.size() < kHeaderLineLimit) line += static_cast<char>(input_[at_]);
    ++at_;
  }
  if (line.empty() || line[0] != '#') return std::nullopt;
  return line;
}

std::optional<int> TransactionReader::number() {
  if (peek() < '0' || peek() > '9') return std::nullopt;
  int64_t n = 0;
  while (peek() >= '0' && peek() <= '9') {
    n = n * 10 + (peek() - '0');
    // Capping after each digit keeps n * 10 within 64 bits however many digits follow.
    if (n > std::numeric_limits<int>::max()) n = std::numeric_limits<int>::max();
    ++at_;
  }
  return static_cast<int>(n);
}

std::optional<int> TransactionReader::panel_item() {
  skip_space();
  if (peek() != '=') return std::nullopt;
  ++at_;
  const std::optional<int> n = number();
  if (!n || peek() != '=') return std::nullopt;
  ++at_;
  return n;
}

std::string TransactionReader::quoted(char separator) {
  std::string text;
  while (!at_end()) {
    const int c = input_[at_++];
    if (c != '"') {
      text += static_cast<char>(c);
      continue;
    }
    const int d = peek();
    // A quote here closes the text; before another character it is an escape. `""` gives a quote,
    // and `"\I` gives 73 - 64 = 9, a tab.
    if (d < 0 || d == ' ' || d == separator || is_line_end(d)) break;
    ++at_;
    if (d == '\\') {
      if (at_end()) break;
      text += static_cast<char>(input_[at_++] - 64);
    } else {
      text += static_cast<char>(d);
    }
  }
  return text;
}

TransactionValue TransactionReader::value(char separator) {
  TransactionValue v;
  // The stream is written once the value is more than one quoted run: a
  // plain value keeps only its text.
  ContentWriter stream;
  bool streaming = false;
  auto start_stream = [&] {
    // The first run is so far only in v.text and must enter the stream before whatever follows it.
    if (!streaming) stream.text(v.text);
    streaming = true;
  };
  int items = 0;
  bool only_quoted = true;
  for (;;) {
    skip_space();
    const int c = peek();
    if (c < 0 || c == separator) break;
    ++items;
    if (c == '"') {
      ++at_;
      const std::string text = quoted(separator);
      if (items > 1) {
        start_stream();
        stream.text(text);
      }
      v.text += text;
      continue;
    }
    only_quoted = false;
    start_stream();
    const int d = peek(1);
    if (c == 'C' && d == 'R') {
      stream.line_break();
    } else if ((c == 'B' || c == 'U') && (d == 'F' || d == 'O')) {
      stream.attribute(c == 'B' ? kBoldBits : kUnderlineBits, d == 'F');
    } else {
      // One unknown byte is dropped a round, so the loop still reaches a separator or the end.
      v.damaged = true;
      ++at_;
      continue;
    }
    at_ += 2;
  }
  v.plain = items == 1 && only_quoted && !v.damaged;
  if (!v.plain) {
    start_stream();
    v.stream = stream.finish();
  }
  return v;
}

bool TransactionReader::items(char separator, std::vector<TransactionItem>& out) {
  for (;;) {
    skip_space();
    if (peek() != separator) return false;
    ++at_;
    if (peek() == separator) {
      ++at_;
      return true;
    }
    const std::optional<int> field = number();
    TransactionItem item;
    item.field = field.value_or(0);
    // The value is read even without a field number, which moves the position past the damaged
    // item.
    item.value = value(separator);
    if (!field || item.value.damaged || out.size() >= kItemLimit) return false;
    out.push_back(std::move(item));
  }
}

}  // namespace zq
