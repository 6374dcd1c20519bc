// Any bytes read as transactions the way the apply command reads them end
// without a crash: the reader always moves on, every value is a content
// stream that reads to its end, and a number text either parses or not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "exchange/transaction_reader.h"
#include "exchange/transaction_values.h"
#include "storage/content_stream.h"

namespace {

void check_value(const zq::TransactionValue& v, const zq::NationalSettings& national) {
  const std::vector<uint8_t> stream = v.content();
  zq::ContentReader reader(stream);
  size_t items = 0;
  while (reader.next().kind != zq::ContentItem::Kind::kEnd) {
    if (++items > stream.size()) std::abort();
  }
  zq::PackedDecimal number;
  if (v.plain) (void)zq::parse_transaction_number(v.text, national, number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zq::NationalSettings national;
  zq::TransactionReader reader(std::span<const uint8_t>(data, size));
  for (;;) {
    const uint64_t before = reader.position();
    const std::optional<std::string> header = reader.header();
    if (!header) break;
    if (header->size() > zq::TransactionReader::kHeaderLineLimit) std::abort();
    const char type = header->size() > 1 ? (*header)[1] : ' ';
    std::vector<zq::TransactionItem> keys, fields;
    if (reader.panel_item()) {
      if (type == 'D' || type == 'E') {
        if (reader.number()) (void)reader.items('+', keys);
      }
      if (type != 'D') (void)reader.items('*', fields);
    }
    for (const auto& item : keys) check_value(item.value, national);
    for (const auto& item : fields) check_value(item.value, national);
    if (reader.position() <= before || reader.position() > size) std::abort();
  }
  return 0;
}
