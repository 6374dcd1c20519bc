// Records of other panels in a report run: the lookup of code 26 and the
// linked reports of codes 63 and 10.

#include "records/field_value.h"
#include "records/link_lookup.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "reports/report_run_engine.h"

namespace zq {
namespace {

std::string value_text(const CalcValue& v, uint8_t point) {
  if (v.is_number()) return decimal_plain_text(v.number(), point);
  return std::string(reinterpret_cast<const char*>(v.data().data()), v.data().size());
}

}  // namespace

const PanelDefinition* ReportRunEngine::linked_panel(int number) {
  auto it = linked_panels_.find(number);
  if (it == linked_panels_.end()) {
    std::optional<PanelDefinition> d = p_.panels.definition(number);
    if (!d) return nullptr;
    it = linked_panels_.emplace(number, std::move(*d)).first;
  }
  return &it->second;
}

// The value of the variable stands in the link's first key field of a
// copy of the record; the link's key built from it finds the record.
void ReportRunEngine::look_up(int variable, int link_field) {
  const ReportRecord* r = record_;
  if (r == nullptr) fail("a lookup (code 26) outside the records");
  const std::optional<FieldEntry> f = r->panel->field(link_field);
  const std::optional<LinkDefinition> link = f ? r->panel->link(*f) : std::nullopt;
  if (!link)
    fail("the lookup names field " + std::to_string(link_field) + ", which is no link");
  const PanelDefinition* target = linked_panel(link->target_panel);
  if (target == nullptr) fail("the lookup reaches a panel that does not exist");
  std::vector<uint8_t> copy = r->bytes;
  const std::optional<FieldEntry> key_field =
      r->panel->field(link->key_fields.empty() ? link_field : link->key_fields[0]);
  if (key_field && key_field->is_stored()) {
    const CalcValue& v = variables_[variable];
    const std::string text = value_text(v, p_.national.decimal_point_char);
    if (key_field->storage_class() == kTextClass) {
      set_field_text(*key_field, copy, text);
    } else {
      set_field_decimal(*key_field, copy,
                        v.is_number()
                            ? v.number()
                            : decimal_parse(text, p_.national.decimal_point_char));
    }
  }
  const KeyBuffer key = link_key(p_.storage, p_.collation, *r->panel, *link, copy);
  std::optional<LinkedRecord> found =
      find_linked_record(p_.storage, p_.panels, p_.collation, *link, key);
  ReportRecord looked{target, {}, 0};
  if (found) {
    looked.bytes = std::move(found->record);
    looked.number = found->number;
  } else {
    looked.bytes = empty_record(*target);
  }
  looked_up_ = std::move(looked);
}

size_t ReportRunEngine::run_linked(LevelState& parent, size_t at) {
  const BodyLevel& child = *parent.level->linked.at(at);
  // The scan checked that the level's panel has this link.
  const LinkDefinition link =
      *parent.panel->link(*parent.panel->field(child.link_field));
  std::vector<ReportRecord> records = linked_records(*parent.panel, link);
  ReportRecord* outer_record = record_;
  std::optional<ReportRecord> outer_lookup = std::move(looked_up_);
  looked_up_.reset();
  // The linked report's header reads no record of its own panel.
  record_ = nullptr;
  LevelState state;
  state.level = &child;
  state.panel = linked_panel(link.target_panel);
  run_level(state, &records);
  record_ = outer_record;
  looked_up_ = std::move(outer_lookup);
  return child.end;
}

// The records of the link's panel whose key begins with the link key of
// the current record, in the link's index; none when the current record
// is not one of `panel` (a header or footer without records).
std::vector<ReportRecord> ReportRunEngine::linked_records(const PanelDefinition& panel,
                                                          const LinkDefinition& link) {
  std::vector<ReportRecord> out;
  if (record_ == nullptr || record_->panel->number() != panel.number()) return out;
  const PanelDefinition* target = linked_panel(link.target_panel);
  const KeyBuffer key = link_key(p_.storage, p_.collation, panel, link, record_->bytes);
  RecordFile file(p_.storage, *target, p_.panels.data_file_path(*target));
  if (!file.is_open())
    fail("the data file of panel " + std::to_string(target->number()) +
         " cannot be opened");
  PanelIndexes indexes(p_.storage, p_.panels, p_.collation);
  indexes.use(*target, file);
  if (!indexes.select(link.index)) return out;
  for (IndexResult r = indexes.find_prefix(key); r.found; r = indexes.next()) {
    if (r.record < 1 || r.record > file.count()) continue;
    std::vector<uint8_t> bytes = file.read(r.record);
    KeyBuffer k;
    if (!indexes.key_of(indexes.current_index(), bytes, k) ||
        !starts_with(k.view(), key.view())) {
      break;
    }
    out.push_back({target, std::move(bytes), r.record});
  }
  return out;
}

}  // namespace zq
