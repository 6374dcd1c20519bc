// The field codes of a report body: a field, a report variable, a total,
// a count, the page number, today's date or the time, formatted and
// written.

#include <algorithm>

#include "platform/coding.h"
#include "records/field_value.h"
#include "reports/escaped_text.h"
#include "reports/field_output.h"
#include "reports/paging_escaped_sink.h"
#include "reports/report_run_engine.h"
#include "reports/report_values.h"
#include "storage/content_stream.h"
#include "values/calendar.h"

namespace zq {
namespace {

// A view of the same bytes without a copy, so it must not outlive them.
std::string_view as_chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// For a string that is empty or all blanks the search gives npos, and npos + 1 wraps to 0, so the
// whole string is erased. For "ab  " it finds 1 and erases from 2.
std::string without_trailing_blanks(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

// Keeps the field entry and the format with the code and works them out again when the record's
// panel differs from the one last used; no record counts as panel 0. An entry is looked up just
// for two-part paths that don't begin with 0. Longer ones lead through links and are left to the
// calculations.
PreparedField& ReportRunEngine::prepared(size_t at, const ReportRecord* record) {
  PreparedField& f = field_code(at);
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

void ReportRunEngine::write_field(LevelState& state, size_t at,
                                  std::span<const uint8_t>) {
  // A looked-up record takes precedence over the run's own record; field_value() and number_at()
  // choose the same way, so they all read one record.
  const ReportRecord* r = looked_up_ ? &*looked_up_ : record_;
  const PreparedField& f = prepared(at, r);
  const std::vector<uint8_t>& path = f.code.path;
  CalcValue value;
  if (f.code.system_value != SystemValue::kNone) {
    value = system_value(state, f);
  } else if (f.code.total != 0 && f.total_set >= 0) {
    // Totals are kept per set and per code: `at`, the position of the code itself, picks the one
    // that belongs to it.
    value.set_number(
        state.totals[static_cast<size_t>(f.total_set)][at].value(f.code.total));
  } else if (path[0] == 0 && path[1] == 0) {
    // The third part of the path picks a count: {0, 0, 2} writes counts[1]. Without a third part,
    // or with one outside 1 to 3, the page number is written.
    const int set = path.size() >= 3 ? path[2] : 0;
    const uint32_t n = set >= 1 && set <= 3 ? state.counts[static_cast<size_t>(set - 1)]
                                            : static_cast<uint32_t>(paging_->page());
    value.set_number(decimal_from_int32(static_cast<int32_t>(n), 0));
  } else if (path[0] == 0) {
    value = variables_[path[1]];
  } else if (!field_value(path, f.entry ? &*f.entry : nullptr, value)) {
    // A field that can't be read prints as empty text, formatted like any other value.
    value.set_text(std::string_view(""));
  }
  // A long text carries a content number instead of its characters and can't go through the
  // formatting below. It is cut to a width just when the code has a picture of its own that is
  // neither a number nor a date or time; 0 means uncut.
  if (value.type == CalcType::kLongText) {
    const int width = f.format && f.format->kind != PictureKind::kDateTime &&
                              !f.format->is_number() && !f.picture.empty()
                          ? f.format->width
                          : 0;
    // Sets the calculations to this record and stays in scope until the text has been fetched and
    // written.
    FieldCalculations::Reading reading(p_.calculations,
                                       {*r->panel, r->bytes, r->number});
    write_long_text(p_.calculations.long_text(get_u32(value.bytes.data())), f.letter,
                    width);
    return;
  }
  write_text(format_report_value(value, f.format, f.month_name, p_.national), f.letter);
}

void ReportRunEngine::write_text(std::string text, char letter) {
  const uint8_t point = p_.national.decimal_point_char;
  if (letter == 'Q' || letter == 'W') {
    PagingEscapedSink out = escaped_sink();
    EscapedText escaped(out, p_.second_letter);
    // A named local, because the span below points into it and must stay valid while the escaping
    // reads it.
    const std::string value = without_trailing_blanks(std::move(text));
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(value.data()),
                                         value.size());
    if (letter == 'Q') {
      escaped.quoted_string(bytes);
    } else {
      escaped.markup_string(bytes);
    }
    return;
  }
  // Verbatim text skips apply_output_letter() and keeps its own kind, which the destinations treat
  // differently from plain text.
  if (letter == 'V') {
    paging_->text(text, ReportText::kVerbatim);
    return;
  }
  if (letter == 0) {
    paging_->text(text, ReportText::kPlain);
    return;
  }
  const std::string out = apply_output_letter(std::move(text), letter, point);
  paging_->text(out, letter == 'P' ? ReportText::kPositioned : ReportText::kPlain);
}

// Today and the time from the clock of the machine the run is on; the
// counts of the level being written.
CalcValue ReportRunEngine::system_value(const LevelState& state,
                                        const PreparedField& f) {
  Env& clock = p_.storage.files().env();
  int32_t n = 0;
  switch (f.code.system_value) {
    case SystemValue::kDate:
      n = static_cast<int32_t>(today(clock));
      break;
    case SystemValue::kTime:
      n = static_cast<int32_t>(now(clock).seconds);
      break;
    case SystemValue::kPageNumber:
      n = paging_->page();
      break;
    case SystemValue::kRecordCount:
      // A code tied to a count set takes that count as it stands. Otherwise, for the fifth record,
      // counts[2] is still 4 and the pending totals add 1; once a footer has counted the record,
      // it is 5 and nothing is added.
      if (f.count_set >= 0) {
        n = static_cast<int32_t>(state.counts[static_cast<size_t>(f.count_set)]);
      } else {
        // The record section runs before its record is counted, unless a
        // page footer that came first counted it already.
        n = static_cast<int32_t>(state.counts[2] + (state.totals_pending ? 1 : 0));
      }
      break;
    case SystemValue::kNone:
      break;
  }
  CalcValue value;
  value.set_number(decimal_from_int32(n, 0));
  return value;
}

// The first line where the code stands; the others wait for the line
// ends that follow (at most 15 long texts at a time), at the same column.
void ReportRunEngine::write_long_text(const std::vector<uint8_t>& stream, char letter,
                                      int width) {
  if (letter == 'Q' || letter == 'W') {
    PagingEscapedSink out = escaped_sink();
    EscapedText escaped(out, p_.second_letter);
    // An empty stream is passed on as no text at all, which the escaping can tell apart from a
    // text.
    const std::optional<std::span<const uint8_t>> text =
        stream.empty() ? std::nullopt : std::optional<std::span<const uint8_t>>(stream);
    if (letter == 'Q') {
      escaped.quoted_long_text(text);
    } else {
      escaped.markup_long_text(text);
    }
    return;
  }
  // Starts with one empty line, so that back() and front() are valid even when the stream holds
  // nothing.
  std::vector<std::string> lines(1);
  walk_content_stream(stream, [&](std::span<const uint8_t> run, bool line_break) {
    if (line_break) {
      lines.emplace_back();
    } else {
      lines.back().append(as_chars(run));
    }
    return true;
  });
  // With width 4, "abcdefghij" becomes "abcd", "efgh" and "ij". An empty line yields no pieces in
  // the loop and is added by hand, so blank lines of the text survive.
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
  // Read before the first line is written, since writing moves the column and the further lines
  // must start where this one did.
  const int column = paging_->column();
  std::string first = lines.front();
  // Padded to the full width, so that what follows on the report line starts at the same column
  // however short the text is.
  if (width > 0) first.resize(static_cast<size_t>(width), ' ');
  paging_->text(first);
  if (lines.size() > 1) {
    // Just texts with more than one line take a place among the pending ones; a text that fits on
    // one line never counts towards the limit.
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
bool ReportRunEngine::field_value(std::span<const uint8_t> path,
                                  const FieldEntry* field, CalcValue& out) {
  const ReportRecord* r = looked_up_ ? &*looked_up_ : record_;
  // Without a record there is no value; write_field() then prints empty text and number_at() gives
  // 0.
  if (r == nullptr) return false;
  std::optional<FieldEntry> found;
  // `found` owns the entry that `field` then points to, so it is declared outside the block. Paths
  // beginning with 0 are dealt with by write_field() and number_at() before they call this.
  if (field == nullptr && path.size() == 2) {
    found = r->panel->field(path[1]);
    if (!found) return false;
    field = &*found;
  }
  if (field != nullptr && field->is_stored()) {
    if (field->is_long_text()) {
      const std::span<const uint8_t> b = field_bytes(*field, r->bytes);
      // Fewer than three bytes can't hold a content number and read as 0.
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
  // Derived fields and links need the whole record, so the calculations are set to it for the
  // length of the call.
  FieldCalculations::Reading reading(p_.calculations, {*r->panel, r->bytes, r->number});
  return p_.calculations.field_value(path, out);
}

// The value of a code as a number. A stored number is decoded straight from the record, with no
// CalcValue in between. Other values come from a variable or field_value(): a missing one counts
// as 0, and text is parsed with the national decimal point.
PackedDecimal ReportRunEngine::number_at(size_t at) {
  const ReportRecord* r = looked_up_ ? &*looked_up_ : record_;
  const PreparedField& f = prepared(at, r);
  const std::vector<uint8_t>& path = f.code.path;
  if (r != nullptr && f.entry && f.entry->is_stored() &&
      f.entry->storage_class() != kTextClass && !f.entry->is_long_text()) {
    return field_decimal(*f.entry, r->bytes);
  }
  CalcValue v;
  if (path[0] == 0) {
    // A path of a single 0 reads variable 0.
    v = variables_[path.size() >= 2 ? path[1] : 0];
  } else if (!field_value(path, f.entry ? &*f.entry : nullptr, v)) {
    return decimal_from_int32(0, 0);
  }
  if (v.is_number()) return v.number();
  return decimal_parse(as_chars(v.data()), p_.national.decimal_point_char);
}

}  // namespace zq
