// A section of a report body written: its text, line ends and codes.

#include <algorithm>
#include <vector>

#include "platform/dos_path.h"
#include "platform/env.h"
#include "records/field_value.h"
#include "reports/report_run_engine.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

std::string_view as_chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A text comes back byte for byte, trailing blanks included, which is why include() trims the
// result.
std::string value_text(const CalcValue& v, uint8_t point) {
  if (v.is_number()) return decimal_plain_text(v.number(), point);
  return std::string(as_chars(v.data()));
}

// A number holds when it is not zero, a text when it has a character other than a blank: the text
// "0" is true, an empty one or one of three blanks is false.
bool truth(const CalcValue& v) {
  if (v.is_number()) return decimal_compare(v.number(), decimal_from_int32(0, 0)) != 0;
  const std::string_view t = as_chars(v.data());
  return t.find_first_not_of(' ') != std::string_view::npos;
}

std::string without_trailing_blanks(std::string s) {
  // For a text that is empty or all blanks the search gives npos, and npos + 1 wraps to 0, so the
  // whole string goes.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Code 29: the destinations the output that follows goes to; an odd
// number keeps the page state and suspends paging, an even one takes it
// back.
constexpr int kKeepBits[4] = {3, 7, 5, 7};
// The bits taken back from the report's own destinations, indexed like the table above: 1 may
// bring back the printer, 3 the file; 0 and 2 only drop them.
constexpr int kOwnBits[4] = {0, 4, 0, 2};

}  // namespace

// A level without this section writes nothing. The level in force before is put back at the end,
// because a section may be written from within another level's.
void ReportRunEngine::write_section(LevelState& state, int code) {
  const std::optional<size_t> start = state.level->start(code);
  if (!start) return;
  LevelState* outer = current_level_;
  current_level_ = &state;
  write_items(state, *start);
  current_level_ = outer;
}

// A section is parsed on the first call for its offset and taken from the map afterwards, so
// writing it for a thousand records reads the body once. The code that ends it is not in the list.
const std::vector<ReportRunEngine::PlacedItem>& ReportRunEngine::section_items(
    size_t from) {
  const auto [it, added] = section_items_.try_emplace(from);
  if (added) {
    ContentReader reader(report_.body);
    reader.seek(from);
    for (;;) {
      // Taken before next() moves on: this offset is the key under which calculations and linked
      // reports are found later.
      const size_t at = reader.position();
      const ContentItem item = reader.next();
      if (item.kind == ContentItem::Kind::kEnd) break;
      if (item.kind == ContentItem::Kind::kCode && ends_section(item.bytes)) break;
      it->second.push_back({at, item});
    }
  }
  return it->second;
}

void ReportRunEngine::write_items(LevelState& state, size_t from) {
  for (const auto& [at, item] : section_items(from)) {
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
        size_t resume = 0;
        write_code(state, at, item.bytes, resume);
        if (resume != 0) {
          // A linked report wrote the items up to `resume`.
          write_items(state, resume);
          // The remaining items of this list have been dealt with by the linked report or by the
          // call above; going on would write them twice.
          return;
        }
        break;
      }
    }
  }
}

// Only a linked report sets `resume`; after the other codes the caller goes on with the next item.
void ReportRunEngine::write_code(LevelState& state, size_t at,
                                 std::span<const uint8_t> d, size_t& resume) {
  switch (d[0]) {
    case kCodeField:
      write_field(state, at, d);
      return;
    case kCodePageBreak:
      paging_->end_page();
      return;
    case kCodeKeepTogether: {
      const int lines = lines_to_section_end(at);
      if (!paging_->at_page_start() && paging_->line() > 1 &&
          paging_->would_fill(lines)) {
        paging_->end_page();
      }
      return;
    }
    case kCodeAssign:
      assign(state, d[1], d[2]);
      return;
    case kCodeCalculation:
      evaluate(at, d[1]);
      return;
    case kCodeInput:
      ask(d[1], d.subspan(2));
      return;
    case kCodeDelete:
      if (&state != &top_) fail("a linked report cannot delete its records (code 23)");
      // Only a flag is set, so the items after this code still find the record.
      delete_record_ = true;
      return;
    case kCodeSetPage:
      paging_->set_page(get_u16(d.data() + 1));
      return;
    case kCodeLookup:
      look_up(d[1], d[2]);
      return;
    case kCodeDestinations:
      change_destinations(d[1]);
      return;
    case kCodeInclude:
      include(d[1]);
      return;
    case kCodeLinkedReport:
      resume = run_linked(state, at);
      return;
    case kCodeTab:
      paging_->tab_to(get_u16(d.data() + 1));
      return;
    case kCodeAttribute: {
      // d[1] selects what changes (1 bold, 2 underline) and bit 0 of d[4] is the new state: d[1] =
      // 2 with d[4] = 1 turns underline on and leaves bold as it was.
      const bool on = (d[4] & 1) != 0;
      if (d[1] & 1) bold_ = on;
      if (d[1] & 2) underline_ = on;
      if (!paging_->capturing()) sink_.attributes(bold_, underline_);
      return;
    }
    case kCodeRawBytes:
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
ReportRunEngine::Verdict ReportRunEngine::conditions(LevelState& state) {
  Verdict v;
  const std::optional<size_t> start = state.level->start(kCodeRecord);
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
    if (d[0] == kCodeLinkedReport) {
      // The codes inside a linked report belong to its own level, so the scan jumps to its end.
      reader.seek(state.level->linked.at(at)->end);
    } else if (d[0] == kCodeCalculation) {
      evaluate(at, d[1]);
    } else if (d[0] == kCodeCondition || d[0] == kCodeEnding || d[0] == kCodeStop) {
      // The variable has the value left by the calculations above this code, so their order in the
      // body counts. A false condition drops the record, a false ending also ends the run, and a
      // true stop leaves the record to be written.
      const bool holds = truth(variables_[d[1]]);
      if (d[0] == kCodeCondition && !holds) v.write = false;
      if (d[0] == kCodeEnding && !holds) {
        v.write = false;
        v.end_run = true;
      }
      if (d[0] == kCodeStop && holds) v.stop_after = true;
      // The first refusal settles it: calculations and stop codes further down are not run for
      // this record.
      if (!v.write) return v;
    }
  }
}

// A line end, then the further lines of long texts begun on the line,
// each at its column.
void ReportRunEngine::line_end() {
  paging_->line_end();
  // Each round prints one line with the next piece of every text still open: texts with 3 and 1
  // further lines take three rounds, the last two for the first text alone. front() needs a line
  // to be there, so emptied entries must leave the list before the next round.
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

int ReportRunEngine::lines_to_section_end(size_t from) const {
  ContentReader reader(report_.body);
  reader.seek(from);
  // Steps over the item at `from` itself, so that only what follows it is counted.
  reader.next();
  int lines = 0;
  for (;;) {
    const ContentItem item = reader.next();
    if (item.kind == ContentItem::Kind::kEnd) return lines;
    if (item.kind == ContentItem::Kind::kLineBreak) ++lines;
    if (item.kind == ContentItem::Kind::kCode && ends_section(item.bytes)) return lines;
  }
}

void ReportRunEngine::evaluate(size_t at, int variable) {
  const std::vector<uint8_t>& code = calculations_.at(at);
  // A looked-up record takes the place of the current one; with neither, the code is evaluated
  // without a record.
  const ReportRecord* r = looked_up_ ? &*looked_up_ : record_;
  // Declared out here so that the reading lasts while the evaluator runs, not just for the if
  // statement.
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

void ReportRunEngine::ask(int variable, std::span<const uint8_t> prompt) {
  const std::string question(as_chars(prompt));
  if (p_.input == nullptr) {
    fail("the report asks \"" + question +
         "\" while it runs, and no one can answer here");
  }
  const std::optional<std::string> answer = p_.input->ask(question);
  if (!answer) fail("no answer to \"" + question + "\": the report ends");
  // The answer is stored as text even when it is all digits; assign() parses it when a numeric
  // field takes it.
  variables_[variable].set_text(*answer);
}

void ReportRunEngine::assign(const LevelState& state, int variable, int field) {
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

// The file the variable names, taken only from the database's directory,
// copied unchanged.
void ReportRunEngine::include(int variable) {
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
    // A short read does no harm: the offset moves by the bytes received, and only a read of 0
    // bytes ends the loop.
    auto n = (*file)->read_at(offset, chunk);
    if (!n) fail("the include file \"" + name + "\" cannot be read");
    if (n.value() == 0) break;
    paging_->text(as_chars(std::span<const uint8_t>(chunk).first(n.value())),
                  ReportText::kVerbatim);
    offset += n.value();
  }
}

void ReportRunEngine::change_destinations(int n) {
  if (n < 0 || n > 3) return;
  const int own = report_.definition.destination();
  // With own bits 7, n = 0 turns 7 into 3 and n = 1 then gives 3 | 4 = 7. With own bits 3, n = 1
  // adds nothing and the printer stays off.
  int bits = (sink_.destinations() & kKeepBits[n]) | (own & kOwnBits[n]);
  // At least one destination stays on: own bits 4 with n = 0 leave 0, and the screen takes over.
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
