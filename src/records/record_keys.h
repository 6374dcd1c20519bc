// Keys of records: the fields of one record presented to key building,
// and a panel's indexes kept and walked through the index engine.

#ifndef ZQ_RECORDS_RECORD_KEYS_H_
#define ZQ_RECORDS_RECORD_KEYS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "storage/collation.h"
#include "storage/index_engine.h"
#include "storage/key_encoding.h"
#include "storage/storage.h"

namespace zq {

// The fields of one record as key building reads them.
class RecordKeyFields final : public KeyFields {
 public:
  RecordKeyFields(const PanelDefinition& panel, std::span<const uint8_t> record, Storage& storage)
      : panel_(panel), record_(record), storage_(storage) {}
  std::optional<FieldValue> field_value(int number) override;
  std::span<const uint8_t> long_text(uint32_t pointer) override;

 private:
  const PanelDefinition& panel_;
  std::span<const uint8_t> record_;
  Storage& storage_;
};

// The indexes of the panel whose records are being worked on: keys of
// records, movement in the order of one index, and the upkeep of every
// index when a record is stored, changed or deleted.
class PanelIndexes final : public IndexHost {
 public:
  // A new root that cannot be saved because another station keeps the
  // structure lock: the insertion cannot be completed, and the operation
  // is undone (the error of a refused insertion, with short text 28).
  static constexpr int kRootNotSavedError = 133;
  static constexpr int kStructureLockedText = 28;

  PanelIndexes(Storage& storage, PanelStore& panels, const Collation& collation);

  // Works on `panel`'s records in `file` from now on.
  void use(const PanelDefinition& panel, RecordFile& file);
  // Makes index `number` (0: the first) current; false when the panel
  // has no such index.
  bool select(int number);
  int current_index() const { return index_; }

  // The key of `record` for index `number`; false when the record is not
  // in that index (an empty condition, or no such index).
  bool key_of(int number, std::span<const uint8_t> record, KeyBuffer& key,
              KeyForm form = KeyForm::kSort);
  // Key of a list of fields from a record.
  void key_of_fields(std::span<const uint8_t> fields, std::span<const uint8_t> record,
                     KeyBuffer& key, KeyForm form);

  // Movement in the current index; results with found == false mean there
  // is no such record.
  IndexResult first();
  IndexResult last();
  IndexResult next();
  IndexResult prev();
  // The first record whose key equals or begins with `key`, else nothing.
  IndexResult find_prefix(const KeyBuffer& key);
  // The record after (before) the one with this key.
  IndexResult after(const KeyBuffer& key);
  IndexResult before(const KeyBuffer& key);

  // The number of an index that holds the record's full key already
  // (another record with the same key), or 0.
  int duplicate_index(std::span<const uint8_t> record);
  // Inserts the record's keys into every index that takes it; false when
  // an insertion was refused.
  bool insert_record(std::span<const uint8_t> record, uint32_t number);
  // Removes the record's keys from every index.
  void remove_record(std::span<const uint8_t> record, uint32_t number);

  // duplicate_index and insert_record in two steps with one descent per
  // index: prepare_record works out the insertion of the record's keys
  // into every index that takes it and returns the number of an index that
  // holds one of them already, or 0; insert_prepared then inserts them for
  // record `number` (false when an insertion was refused). REQUIRES for
  // insert_prepared: the last prepare_record returned 0 and the panel in
  // use is the same.
  int prepare_record(std::span<const uint8_t> record);
  bool insert_prepared(uint32_t number);

  IndexEngine& engine() { return engine_; }

  // IndexHost. A new root is saved under the structure lock (kept until
  // the write lock goes when that is held).
  bool rebuild_key(uint32_t record, KeyBuffer& key) override;
  void root_changed(uint32_t root) override;

 private:
  std::optional<IndexDefinition> stored_index(int number);
  void select_definition(const IndexDefinition& index);

  Storage& storage_;
  PanelStore& panels_;
  const Collation& collation_;
  IndexEngine engine_;
  std::optional<PanelDefinition> panel_;
  RecordFile* file_ = nullptr;
  int index_ = 0;
  // What prepare_record worked out: the index, and its insertion.
  struct PreparedKey {
    int index = 0;
    IndexEngine::PreparedInsert insert;
  };
  std::vector<PreparedKey> prepared_;
  size_t prepared_count_ = 0;
};

}  // namespace zq

#endif  // ZQ_RECORDS_RECORD_KEYS_H_
