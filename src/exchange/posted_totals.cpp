/*
 * Works out how much the postings of the source records add to each total, so that this share can
 * be taken out of a target record again. posted_sums() reads every record of each source file it
 * can open, follows the link of each posting entry and adds the amount to an image of the linked
 * record. The images are kept by target panel and field number, then by record number.
 * take_out_postings() uses the same keys to subtract an image's total from the real record.
 */
#include "exchange/posted_totals.h"

#include <optional>

#include "calc/calc_conventions.h"
#include "calc/calc_services.h"
#include "calc/evaluator.h"
#include "records/field_calculations.h"
#include "records/field_value.h"
#include "records/link_lookup.h"
#include "records/record_file.h"

namespace zq {
namespace {

constexpr uint8_t kSubtractMode = 1;
constexpr uint8_t kDifferenceOnly = 0x20;  // link option: post changes only

// One posting resolved against the definitions. It holds copies, so the record loop needs no
// further lookup of fields or links.
struct Entry {
  FieldEntry source;
  bool subtract = false;
  LinkDefinition link;
  int target_panel = 0;
  FieldEntry target;
};

const PanelDefinition* find(const std::vector<PanelDefinition>& all, int number) {
  for (const PanelDefinition& d : all) {
    if (d.number() == number) return &d;
  }
  return nullptr;
}

// The posting entries of `panel` whose totals can be weighed.
std::vector<Entry> entries_of(const PanelDefinition& panel,
                              const std::vector<PanelDefinition>& all) {
  std::vector<Entry> out;
  for (const FieldEntry& e : panel.fields()) {
    if (!e.is_posting()) continue;
    const auto list = panel.property(e, kPostingProperty);
    if (!list) continue;
    // The list is read in threes: mode, number of the link field, number of the target field. An
    // incomplete group at the end is ignored, so of 7 elements the last is not used.
    for (size_t at = 0; at + 3 <= list->size(); at += 3) {
      const std::optional<FieldEntry> link_field = panel.field((*list)[at + 1]);
      std::optional<LinkDefinition> link;
      if (link_field) link = panel.link(*link_field);
      // Where only changes are posted, adding up the present amounts would not give what was
      // posted.
      if (!link || (link->options & kDifferenceOnly)) continue;
      const PanelDefinition* target = find(all, link->target_panel);
      const std::optional<FieldEntry> t =
          target ? target->field((*list)[at + 2]) : std::nullopt;
      if (!t || !t->is_stored() || !t->is_protected() ||
          !(t->is_integer() || t->is_decimal())) {
        continue;
      }
      out.push_back({e, (*list)[at] == kSubtractMode, *link, target->number(), *t});
    }
  }
  return out;
}

}  // namespace

PostedSums posted_sums(Env& env, Storage& storage, PanelStore& panels,
                       const std::vector<PanelDefinition>& sources,
                       const std::vector<PanelDefinition>& definitions,
                       const NationalSettings& national,
                       const CharacterTable& collating,
                       const CharacterTable& upper_case) {
  CalcConventions conventions;
  conventions.national = national;
  conventions.national.upper_case_table = upper_case;
  conventions.collating = collating;
  QuietCalcMessages quiet;
  CalcEvaluator evaluator(conventions, quiet, env);
  const Collation collation(collating, upper_case);
  FieldCalculations calculations(storage, panels, evaluator, collation,
                                 conventions.national);
  // The two objects need each other: the calculations are built on the evaluator, so the evaluator
  // can be given them only afterwards.
  evaluator.set_fields(&calculations);

  PostedSums sums;
  for (const PanelDefinition& source : sources) {
    if (!(source.flags() & PanelDefinition::kHasPosting)) continue;
    const std::vector<Entry> entries = entries_of(source, definitions);
    if (entries.empty()) continue;
    RecordFile file(storage, source, panels.data_file_path(source), kModeSharedRead);
    if (!file.is_open()) continue;
    for (uint32_t n = 1; n <= file.count(); ++n) {
      const std::vector<uint8_t> record = file.read(n);
      for (const Entry& e : entries) {
        sums[{e.target_panel, e.target.number}];  // weighed even when nothing posts
        PackedDecimal amount;
        if (e.source.kind() == kDerivedField) {
          const auto v = calculations.derived({source, record}, e.source);
          if (v && v->type == CalcType::kNumber &&
              v->data.size() == PackedDecimal::kSize) {
            amount = PackedDecimal::from_bytes(v->data.data());
          }
        } else {
          amount = field_decimal(e.source, record);
        }
        // A zero amount changes no total, so it needs no link lookup and makes no image.
        if (decimal_is_zero(amount)) continue;
        // Subtracting entries go into the same sum with the sign turned: postings of 5 and 7 and a
        // subtracted 2 to one record give 10.
        if (e.subtract) decimal_negate(amount);
        const KeyBuffer key = link_key(storage, collation, source, e.link, record);
        const std::optional<LinkedRecord> linked =
            find_linked_record(storage, panels, collation, e.link, key);
        if (!linked) continue;  // the posting step drops it too
        auto& images = sums[{e.target_panel, e.target.number}];
        auto [image, fresh] = images.try_emplace(linked->number);
        // The image starts as an empty record of the linked panel, so the field functions can read
        // and write the total at its usual place. Later postings to the same record add to this
        // image.
        if (fresh) image->second = empty_record(linked->panel);
        PackedDecimal sum = field_decimal(e.target, image->second);
        decimal_add(sum, amount);
        set_field_decimal(e.target, image->second, sum);
      }
    }
  }
  return sums;
}

// `n` is the record's number in the panel's file, the same number under which posted_sums() filed
// the image.
void take_out_postings(const PanelDefinition& panel, uint32_t n, const PostedSums& sums,
                       std::vector<uint8_t>& record) {
  for (const auto& [where, images] : sums) {
    if (where.first != panel.number()) continue;
    const auto image = images.find(n);
    const std::optional<FieldEntry> total = panel.field(where.second);
    // With no image nothing was posted to this record, and its total stays as it is.
    if (image == images.end() || !total) continue;
    PackedDecimal own = field_decimal(*total, record);
    // What remains is the part that did not come from postings: a total of 150 with 120 posted
    // leaves 30.
    decimal_subtract(own, field_decimal(*total, image->second));
    set_field_decimal(*total, record, own);
  }
}

}  // namespace zq
