// Following a link from a record to the first record of the linked panel
// whose key begins with the link key.

#ifndef ZQ_RECORDS_LINK_LOOKUP_H_
#define ZQ_RECORDS_LINK_LOOKUP_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "storage/collation.h"
#include "storage/key_buffer.h"
#include "storage/storage.h"

namespace zq {

struct LinkedRecord {
  PanelDefinition panel;
  uint32_t number = 0;
  std::vector<uint8_t> record;
};

// The key a link searches: the values of the link's key fields taken from
// `record` of panel `from` (sort form, for the target's index).
KeyBuffer link_key(Storage& storage, const Collation& collation, const PanelDefinition& from,
                   const LinkDefinition& link, std::span<const uint8_t> record,
                   bool typed = false);

// The parts of a typed-form link key (key_encoding.h) into the listed
// fields of `record`, numbers converted back from the decimals the key
// carries: how a record is filled from the key it was reached by.
void decode_typed_key(const PanelDefinition& panel, std::span<const uint8_t> field_numbers,
                      std::span<const uint8_t> key, std::span<uint8_t> record);
// The number of parts (key fields) of a typed-form key.
int typed_key_parts(std::span<const uint8_t> key);

// The first record of the link's target panel, in the link's index (its
// first when the link names none), whose key begins with `key`.
std::optional<LinkedRecord> find_linked_record(Storage& storage, PanelStore& panels,
                                               const Collation& collation,
                                               const LinkDefinition& link, const KeyBuffer& key);

}  // namespace zq

#endif  // ZQ_RECORDS_LINK_LOOKUP_H_
