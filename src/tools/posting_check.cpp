#include "tools/posting_check.h"

#include <map>
#include <optional>
#include <utility>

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
constexpr size_t kMaxReportsPerField = 20;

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
    for (size_t at = 0; at + 3 <= list->size(); at += 3) {
      const std::optional<FieldEntry> link_field = panel.field((*list)[at + 1]);
      std::optional<LinkDefinition> link;
      if (link_field) link = panel.link(*link_field);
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
                       const DatabaseTables& tables) {
  CalcConventions conventions;
  conventions.national = database_national(tables);
  conventions.collating = tables.collating;
  QuietCalcMessages quiet;
  CalcEvaluator evaluator(conventions, quiet, env);
  const Collation collation(tables.collating, tables.upper_case);
  FieldCalculations calculations(storage, panels, evaluator, collation,
                                 conventions.national);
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
        if (decimal_is_zero(amount)) continue;
        if (e.subtract) decimal_negate(amount);
        const KeyBuffer key = link_key(storage, collation, source, e.link, record);
        const std::optional<LinkedRecord> linked =
            find_linked_record(storage, panels, collation, e.link, key);
        if (!linked) continue;  // the posting step drops it too
        auto& images = sums[{e.target_panel, e.target.number}];
        auto [image, fresh] = images.try_emplace(linked->number);
        if (fresh) image->second = empty_record(linked->panel);
        PackedDecimal sum = field_decimal(e.target, image->second);
        decimal_add(sum, amount);
        set_field_decimal(e.target, image->second, sum);
      }
    }
  }
  return sums;
}

std::vector<std::string> check_posted_totals(
    Env& env, Storage& storage, PanelStore& panels,
    const std::vector<PanelDefinition>& definitions, const DatabaseTables& tables) {
  const PostedSums sums =
      posted_sums(env, storage, panels, definitions, definitions, tables);
  const NationalSettings national = database_national(tables);
  std::vector<std::string> out;
  for (const auto& [where, images] : sums) {
    const PanelDefinition* target = find(definitions, where.first);
    const std::optional<FieldEntry> field = target->field(where.second);
    RecordFile file(storage, *target, panels.data_file_path(*target), kModeSharedRead);
    if (!file.is_open()) continue;
    const std::vector<uint8_t> empty = empty_record(*target);
    size_t reported = 0;
    for (uint32_t n = 1; n <= file.count() && reported < kMaxReportsPerField; ++n) {
      const std::vector<uint8_t> record = file.read(n);
      auto it = images.find(n);
      const std::vector<uint8_t>& expected = it == images.end() ? empty : it->second;
      if (decimal_compare(field_decimal(*field, record),
                          field_decimal(*field, expected)) == 0) {
        continue;
      }
      auto shown = [&](const std::vector<uint8_t>& r) {
        std::string t = field_display_text(*target, *field, r, national);
        t.erase(0, t.find_first_not_of(' '));
        return t;
      };
      out.push_back("panel " + std::to_string(where.first) + " record " +
                    std::to_string(n) + " field " + std::to_string(where.second) +
                    ": holds " + shown(record) + ", what posts into it sums to " +
                    shown(expected));
      ++reported;
    }
  }
  return out;
}

}  // namespace zq
