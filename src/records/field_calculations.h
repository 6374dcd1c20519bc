// The calculations of a panel's fields: derived values (computed whenever
// shown, cached for stored records), calculated initial values, and the
// validations of typed values.
//
//   property 3   byte 0: 3 a calculation (bytes 1-3 its compiled code,
//                4-6 its source), 1 a constant (bytes 1-3 its text)
//   property 4   byte 0: 3 a condition (as above), 2 a range (bytes 1-3
//                an object holding the low and the high bound, each in
//                the field's own stored form)
//
// The objects are in the structure file.

#ifndef ZQ_RECORDS_FIELD_CALCULATIONS_H_
#define ZQ_RECORDS_FIELD_CALCULATIONS_H_

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "calc/calc_services.h"
#include "calc/evaluator.h"
#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "storage/collation.h"
#include "storage/storage.h"

namespace zq {

class FieldCalculations final : public CalcFields {
 public:
  static constexpr uint8_t kCalculationSource = 3;
  static constexpr uint8_t kConstantSource = 1;
  static constexpr uint8_t kRangeCheck = 2;

  FieldCalculations(Storage& storage, PanelStore& panels, CalcEvaluator& evaluator,
                    const Collation& collation, const NationalSettings& national);

  // The record a calculation reads: its panel, its bytes and its number
  // (0 for one not stored yet, whose derived values are not cached).
  // Every call below is handed its record; none is kept between calls.
  struct Record {
    const PanelDefinition& panel;
    std::span<const uint8_t> bytes;
    uint32_t number = 0;
  };

  // The record calculations evaluated by others (zqtool calc) read, for
  // the life of the object; the one read before comes back at its end.
  class Reading {
   public:
    Reading(FieldCalculations& calculations, const Record& record);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    FieldCalculations& calculations_;
    const PanelDefinition* panel_;
    std::span<const uint8_t> record_;
    uint32_t number_;
  };

  // A derived field's value as a calculation result, copied (empty when
  // the field has no calculation).
  struct Value {
    CalcType type = CalcType::kText;
    std::vector<uint8_t> data;
  };
  std::optional<Value> derived(const Record& record, const FieldEntry& field);
  // The derived field's value as its picture shows it.
  std::string derived_display_text(const Record& record, const FieldEntry& field);

  // Puts the calculated value (property 3) of a stored field into
  // `record`; false when the field has none. With `only_if_reading` (a
  // field number) the value goes in only when the calculation reads that
  // field: directly, through a derived field, or through a link that
  // starts from it (the fields that depend on a typed one).
  // The calculation reads `record` (not stored yet) as it is.
  bool apply_initial_value(const PanelDefinition& panel, const FieldEntry& field,
                           std::span<uint8_t> record, int only_if_reading = 0);

  // The field's validation (property 4) on `record`: true when it has none
  // or the value passes.
  bool valid(const PanelDefinition& panel, const FieldEntry& field,
             std::span<const uint8_t> record);

  // Derived values cached for the panel go (a field they rest on changed).
  void forget_panel(int panel);

  // CalcFields.
  bool field_value(std::span<const uint8_t> path, CalcValue& out) override;
  std::vector<uint8_t> long_text(uint32_t reference) override;

 private:
  std::optional<Value> derived_here(const FieldEntry& field);
  std::optional<Value> evaluate_property(std::span<const uint8_t> property);
  bool value_in_range(const FieldEntry& field, std::span<const uint8_t> value,
                      std::span<const uint8_t> low, std::span<const uint8_t> high);
  std::vector<uint8_t> object(uint32_t pointer);

  Storage& storage_;
  PanelStore& panels_;
  CalcEvaluator& evaluator_;
  const Collation& collation_;
  const NationalSettings& national_;
  const PanelDefinition* panel_ = nullptr;
  std::span<const uint8_t> record_;
  uint32_t number_ = 0;
  // While set, the fields of the current record that calculations read.
  std::bitset<256>* reads_ = nullptr;
};

}  // namespace zq

#endif  // ZQ_RECORDS_FIELD_CALCULATIONS_H_
