// Any bytes read as import records end without a crash: the first byte
// chooses the kind, the separators and the long-text columns; every
// record moves the reader on, its bytes lie inside the input, and a value
// of a short column keeps at most 80 characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "exchange/import_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr uint8_t kSeparators[] = {',', ';', '|', ' ', '\r', '\t'};
  const uint8_t choice = data[0];
  zq::ImportFormat format;
  if (choice & 0x80) {
    format = zq::ImportFormat::merge();
  } else {
    format.separator_1 = kSeparators[choice % 6];
    format.separator_2 = kSeparators[(choice / 6) % 6];
  }
  std::vector<bool> long_text;
  for (int i = 0; i < 4; ++i) long_text.push_back(((choice >> (i + 3)) & 1) != 0);
  const std::span<const uint8_t> input(data + 1, size - 1);
  zq::ImportReader reader(input, format);
  std::vector<std::string> values;
  uint64_t before = 0;
  while (reader.next(values, long_text)) {
    if (reader.position() <= before || reader.position() > input.size()) std::abort();
    if (reader.record_bytes().data() < input.data() ||
        reader.record_bytes().data() + reader.record_bytes().size() >
            input.data() + input.size()) {
      std::abort();
    }
    for (size_t i = 0; i < values.size(); ++i) {
      const bool long_column = i < long_text.size() && long_text[i];
      if (!long_column && values[i].size() > zq::ImportReader::kShortValueLimit)
        std::abort();
    }
    before = reader.position();
  }
  return 0;
}
