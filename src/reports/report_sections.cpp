// A section of a report body written: its text, line ends and codes.

#include <algorithm>

#include "platform/coding.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "records/field_value.h"
#include "records/link_lookup.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "reports/escaped_text.h"
#include "reports/field_output.h"
#include "reports/paging_escaped_sink.h"
#include "reports/report_runner.h"
#include "reports/report_values.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

std::string_view as_chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string value_text(const CalcValue& v, uint8_t point) {
  if (v.is_number()) return decimal_plain_text(v.number(), point);
  return std::string(as_chars(v.data()));
}

bool truth(const CalcValue& v) {
  if (v.is_number()) return decimal_compare(v.number(), decimal_from_int32(0, 0)) != 0;
  const std::string_view t = as_chars(v.data());
  return t.find_first_not_of(' ') != std::string_view::npos;
}

std::string without_trailing_blanks(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Code 29: the destinations the output that follows goes to; an odd
// number keeps the page state and suspends paging, an even one takes it
// back.
constexpr int kKeepBits[4] = {3, 7, 5, 7};
constexpr int kOwnBits[4] = {0, 4, 0, 2};

}  // namespace

void ReportRunner::write_section(LevelState& state, int code) {
  const std::optional<size_t> start = state.level->start(code);
  if (!start) return;
  LevelState* outer = current_level_;
  current_level_ = &state;
  write_items(state, *start);
  current_level_ = outer;
}

void ReportRunner::write_items(LevelState& state, size_t from) {
  ContentReader reader(report_.body);
  reader.seek(from);
  for (;;) {
    const size_t at = reader.position();
    const ContentItem item = reader.next();
    switch (item.kind) {
      case ContentItem::Kind::kEnd:
        return;
      case ContentItem::Kind::kRun:
        paging_->text(as_chars(item.bytes));
        break;
      case ContentItem::Kind::kLineBreak:
        line_end();
        break;
      case ContentItem::Kind::kCode: {
        if (ends_section(item.bytes)) return;
        size_t resume = 0;
        write_code(state, at, item.bytes, resume);
        if (resume != 0) reader.seek(resume);
        break;
      }
    }
  }
}

void ReportRunner::write_code(LevelState& state, size_t at, std::span<const uint8_t> d,
                              size_t& resume) {
  switch (d[0]) {
    case kFieldCode:
      write_field(state, at, d);
      return;
    case kPageBreakCode:
      paging_->end_page();
      return;
    case kKeepTogetherCode: {
      const int lines = lines_to_section_end(at);
      if (!paging_->at_page_start() && paging_->line() > 1 &&
          paging_->would_fill(lines)) {
        paging_->end_page();
      }
      return;
    }
    case kAssignCode:
      assign(state, d[1], d[2]);
      return;
    case kCalculationCode:
      evaluate(at, d[1]);
      return;
    case kInputCode:
      ask(d[1], d.subspan(2));
      return;
    case kDeleteCode:
      if (&state != &top_) fail("a linked report cannot delete its records (code 23)");
      delete_record_ = true;
      return;
    case kSetPageCode:
      paging_->set_page(get_u16(d.data() + 1));
      return;
    case kLookupCode:
      look_up(d[1], d[2]);
      return;
    case kDestinationsCode:
      change_destinations(d[1]);
      return;
    case kIncludeCode:
      include(d[1]);
      return;
    case kLinkedReportCode:
      resume = run_linked(state, at);
      return;
    case kTabCode:
      paging_->tab_to(get_u16(d.data() + 1));
      return;
    case kAttributeCode: {
      const bool on = (d[4] & 1) != 0;
      if (d[1] & 1) bold_ = on;
      if (d[1] & 2) underline_ = on;
      if (!paging_->capturing()) sink_.attributes(bold_, underline_);
      return;
    }
    case kRawBytesCode:
      if (!paging_->capturing()) sink_.raw_bytes(as_chars(d.subspan(1)));
      return;
    default:
      // 14 and 15 were read by the scan; 19, 27 and 30 before the record
      // was written; 13, 16, 17, 22, 24, 28, 31 and 65 write nothing.
      return;
  }
}

// The record section's calculations and conditions, before any of it is
// written: a dropped record leaves no trace.
ReportRunner::Verdict ReportRunner::conditions(LevelState& state) {
  Verdict v;
  const std::optional<size_t> start = state.level->start(kRecordCode);
  if (!start) return v;
  ContentReader reader(report_.body);
  reader.seek(*start);
  for (;;) {
    const size_t at = reader.position();
    const ContentItem item = reader.next();
    if (item.kind == ContentItem::Kind::kEnd) return v;
    if (item.kind != ContentItem::Kind::kCode) continue;
    const std::span<const uint8_t> d = item.bytes;
    if (ends_section(d)) return v;
    if (d[0] == kLinkedReportCode) {
      reader.seek(state.level->linked.at(at)->end);
    } else if (d[0] == kCalculationCode) {
      evaluate(at, d[1]);
    } else if (d[0] == kConditionCode || d[0] == kEndingCode || d[0] == kStopCode) {
      const bool holds = truth(variables_[d[1]]);
      if (d[0] == kConditionCode && !holds) v.write = false;
      if (d[0] == kEndingCode && !holds) {
        v.write = false;
        v.end_run = true;
      }
      if (d[0] == kStopCode && holds) v.stop_after = true;
      if (!v.write) return v;
    }
  }
}

// A line end, then the further lines of long texts begun on the line,
// each at its column.
void ReportRunner::line_end() {
  paging_->line_end();
  while (!pending_.empty()) {
    for (PendingLines& p : pending_) {
      paging_->tab_to(p.column);
      paging_->text(p.lines.front());
      p.lines.erase(p.lines.begin());
    }
    std::erase_if(pending_, [](const PendingLines& p) { return p.lines.empty(); });
    paging_->line_end();
  }
}

int ReportRunner::lines_to_section_end(size_t from) const {
  ContentReader reader(report_.body);
  reader.seek(from);
  reader.next();
  int lines = 0;
  for (;;) {
    const ContentItem item = reader.next();
    if (item.kind == ContentItem::Kind::kEnd) return lines;
    if (item.kind == ContentItem::Kind::kLineBreak) ++lines;
    if (item.kind == ContentItem::Kind::kCode && ends_section(item.bytes)) return lines;
  }
}

PreparedField& ReportRunner::prepared(size_t at, const ReportRecord* record) {
  PreparedField& f = fields_.at(at);
  const int panel = record != nullptr ? record->panel->number() : 0;
  if (f.panel != panel) {
    f.panel = panel;
    f.entry.reset();
    if (record != nullptr && f.code.path.size() == 2 && f.code.path[0] != 0) {
      f.entry = record->panel->field(f.code.path[1]);
    }
    f.format = report_picture(f.picture, record != nullptr ? record->panel : nullptr,
                              f.entry ? &*f.entry : nullptr, p_.national);
  }
  return f;
}

void ReportRunner::write_field(LevelState& state, size_t at, std::span<const uint8_t>) {
  const ReportRecord* r = looked_up_ ? &*looked_up_ : record_;
  const PreparedField& f = prepared(at, r);
  const std::vector<uint8_t>& path = f.code.path;
  CalcValue value;
  if (f.code.total != 0 && f.total_set >= 0) {
    value.set_number(
        state.totals[static_cast<size_t>(f.total_set)][at].value(f.code.total));
  } else if (path[0] == 0 && path[1] == 0) {
    const int set = path.size() >= 3 ? path[2] : 0;
    const uint32_t n = set >= 1 && set <= 3 ? state.counts[static_cast<size_t>(set - 1)]
                                            : static_cast<uint32_t>(paging_->page());
    value.set_number(decimal_from_int32(static_cast<int32_t>(n), 0));
  } else if (path[0] == 0) {
    value = variables_[path[1]];
  } else if (!field_value(path, f.entry ? &*f.entry : nullptr, value)) {
    value.set_text(std::string_view(""));
  }
  if (value.type == CalcType::kLongText) {
    const int width = f.format && f.format->kind != PictureKind::kDateTime &&
                              !f.format->is_number() && !f.picture.empty()
                          ? f.format->width
                          : 0;
    FieldCalculations::Reading reading(p_.calculations,
                                       {*r->panel, r->bytes, r->number});
    write_long_text(p_.calculations.long_text(get_u32(value.bytes.data())), f.letter,
                    width);
    return;
  }
  write_text(format_report_value(value, f.format, f.month_name, p_.national), f.letter);
}

void ReportRunner::write_text(std::string_view text, char letter) {
  const uint8_t point = p_.national.decimal_point_char;
  if (letter == 'Q' || letter == 'W') {
    PagingEscapedSink out(*paging_, [this] { line_end(); });
    EscapedText escaped(out, p_.second_letter);
    const std::string value = without_trailing_blanks(std::string(text));
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(value.data()),
                                         value.size());
    if (letter == 'Q') {
      escaped.quoted_string(bytes);
    } else {
      escaped.markup_string(bytes);
    }
    return;
  }
  if (letter == 'V') {
    paging_->text(text, ReportText::kVerbatim);
    return;
  }
  const std::string out = apply_output_letter(std::string(text), letter, point);
  paging_->text(out, letter == 'P' ? ReportText::kPositioned : ReportText::kPlain);
}

// The first line where the code stands; the others wait for the line
// ends that follow (at most 15 long texts at a time), at the same column.
void ReportRunner::write_long_text(const std::vector<uint8_t>& stream, char letter,
                                   int width) {
  if (letter == 'Q' || letter == 'W') {
    PagingEscapedSink out(*paging_, [this] { line_end(); });
    EscapedText escaped(out, p_.second_letter);
    const std::optional<std::span<const uint8_t>> text =
        stream.empty() ? std::nullopt : std::optional<std::span<const uint8_t>>(stream);
    if (letter == 'Q') {
      escaped.quoted_long_text(text);
    } else {
      escaped.markup_long_text(text);
    }
    return;
  }
  std::vector<std::string> lines(1);
  walk_content_stream(stream, [&](std::span<const uint8_t> run, bool line_break) {
    if (line_break) {
      lines.emplace_back();
    } else {
      lines.back().append(as_chars(run));
    }
    return true;
  });
  if (width > 0) {
    std::vector<std::string> cut;
    for (const std::string& l : lines) {
      if (l.empty()) cut.emplace_back();
      for (size_t i = 0; i < l.size(); i += static_cast<size_t>(width)) {
        cut.push_back(l.substr(i, static_cast<size_t>(width)));
      }
    }
    lines = std::move(cut);
    if (lines.empty()) lines.emplace_back();
  }
  const int column = paging_->column();
  std::string first = lines.front();
  if (width > 0) first.resize(static_cast<size_t>(width), ' ');
  paging_->text(first);
  if (lines.size() > 1) {
    if (static_cast<int>(pending_.size()) >= kMaxPendingLongTexts) {
      fail("more than 15 long texts wait for their further lines");
    }
    pending_.push_back(
        {column, std::vector<std::string>(lines.begin() + 1, lines.end())});
  }
}

// A field of the record the codes read now: stored fields of its own
// panel (`field`, when the caller knows it) straight from its bytes,
// derived fields and paths through links by the calculations.
bool ReportRunner::field_value(std::span<const uint8_t> path, const FieldEntry* field,
                               CalcValue& out) {
  const ReportRecord* r = looked_up_ ? &*looked_up_ : record_;
  if (r == nullptr) return false;
  std::optional<FieldEntry> found;
  if (field == nullptr && path.size() == 2) {
    found = r->panel->field(path[1]);
    if (!found) return false;
    field = &*found;
  }
  if (field != nullptr && field->is_stored()) {
    if (field->is_long_text()) {
      const std::span<const uint8_t> b = field_bytes(*field, r->bytes);
      out.set_long_text(b.size() >= 3 ? get_u24(b.data()) : 0);
    } else if (field->storage_class() == kTextClass) {
      const std::span<const uint8_t> b = field_bytes(*field, r->bytes);
      if (b.empty()) {
        out.set_text(
            std::string_view(""));  // no bytes: not even a pointer to copy from
      } else {
        out.set_text(b);
      }
    } else {
      out.set_number(field_decimal(*field, r->bytes));
    }
    return true;
  }
  FieldCalculations::Reading reading(p_.calculations, {*r->panel, r->bytes, r->number});
  return p_.calculations.field_value(path, out);
}

PackedDecimal ReportRunner::number_at(size_t at) {
  const ReportRecord* r = looked_up_ ? &*looked_up_ : record_;
  const PreparedField& f = prepared(at, r);
  const std::vector<uint8_t>& path = f.code.path;
  if (r != nullptr && f.entry && f.entry->is_stored() &&
      f.entry->storage_class() != kTextClass && !f.entry->is_long_text()) {
    return field_decimal(*f.entry, r->bytes);
  }
  CalcValue v;
  if (path[0] == 0) {
    v = variables_[path.size() >= 2 ? path[1] : 0];
  } else if (!field_value(path, f.entry ? &*f.entry : nullptr, v)) {
    return decimal_from_int32(0, 0);
  }
  if (v.is_number()) return v.number();
  return decimal_parse(as_chars(v.data()), p_.national.decimal_point_char);
}

void ReportRunner::evaluate(size_t at, int variable) {
  const std::vector<uint8_t>& code = calculations_.at(at);
  const ReportRecord* r = looked_up_ ? &*looked_up_ : record_;
  std::optional<FieldCalculations::Reading> reading;
  if (r != nullptr)
    reading.emplace(p_.calculations,
                    FieldCalculations::Record{*r->panel, r->bytes, r->number});
  const CalcResult& result = p_.evaluator.evaluate(code);
  CalcValue& v = variables_[variable];
  if (result.is_number()) {
    v.set_number(result.number());
  } else if (result.type == CalcType::kLongText) {
    std::string text;
    walk_content_stream(p_.evaluator.long_text(result),
                        [&](std::span<const uint8_t> run, bool br) {
                          text += br ? std::string(" ") : std::string(as_chars(run));
                          return text.size() < CalcEvaluator::kMaxTextChars;
                        });
    v.set_text(std::string_view(text).substr(0, CalcEvaluator::kMaxTextChars));
  } else {
    v.set_text(result.data());
  }
}

void ReportRunner::ask(int variable, std::span<const uint8_t> prompt) {
  const std::string question(as_chars(prompt));
  if (p_.input == nullptr) {
    fail("the report asks \"" + question +
         "\" while it runs, and no one can answer here");
  }
  const std::optional<std::string> answer = p_.input->ask(question);
  if (!answer) fail("no answer to \"" + question + "\": the report ends");
  variables_[variable].set_text(*answer);
}

void ReportRunner::assign(const LevelState& state, int variable, int field) {
  if (&state != &top_ || record_ == nullptr || looked_up_) {
    fail("an assignment (code 18) stores into the report's own records only");
  }
  const std::optional<FieldEntry> f = panel_.field(field);
  if (!f->is_stored() || f->is_long_text()) {
    fail("field " + std::to_string(field) +
         " takes no assigned value (code 18): it is " +
         (f->is_stored() ? "a long text" : "not stored"));
  }
  const CalcValue& v = variables_[variable];
  if (f->storage_class() == kTextClass) {
    set_field_text(*f, record_->bytes, value_text(v, p_.national.decimal_point_char));
  } else {
    const PackedDecimal x =
        v.is_number()
            ? v.number()
            : decimal_parse(as_chars(v.data()), p_.national.decimal_point_char);
    set_field_decimal(*f, record_->bytes, x);
  }
  record_changed_ = true;
}

const PanelDefinition* ReportRunner::linked_panel(int number) {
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
void ReportRunner::look_up(int variable, int link_field) {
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

// The file the variable names, taken only from the database's directory,
// copied unchanged.
void ReportRunner::include(int variable) {
  const std::string name = without_trailing_blanks(
      value_text(variables_[variable], p_.national.decimal_point_char));
  const std::optional<std::string> path = path_inside(p_.database_directory, name);
  if (!path) {
    fail("the include file \"" + name + "\" lies outside the database's directory");
  }
  Env& env = p_.storage.files().env();
  auto file = env.open_file(*path, {});
  if (!file) {
    fail("the include file \"" + name + "\" cannot be opened (DOS error " +
         std::to_string(file.status().dos_code()) + ")");
  }
  std::vector<uint8_t> chunk(kIncludeChunk);
  for (uint64_t offset = 0;;) {
    auto n = (*file)->read_at(offset, chunk);
    if (!n) fail("the include file \"" + name + "\" cannot be read");
    if (n.value() == 0) break;
    paging_->text(as_chars(std::span<const uint8_t>(chunk).first(n.value())),
                  ReportText::kVerbatim);
    offset += n.value();
  }
}

size_t ReportRunner::run_linked(LevelState& parent, size_t at) {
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
std::vector<ReportRecord> ReportRunner::linked_records(const PanelDefinition& panel,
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

void ReportRunner::change_destinations(int n) {
  if (n < 0 || n > 3) return;
  const int own = report_.definition.destination();
  int bits = (sink_.destinations() & kKeepBits[n]) | (own & kOwnBits[n]);
  if ((bits & (kReportScreen | kReportFile | kReportPrinter)) == 0)
    bits = kReportScreen;
  sink_.set_destinations(bits);
  if (n % 2 == 1) {
    paging_->suspend();
  } else {
    paging_->resume();
  }
}

}  // namespace zq
