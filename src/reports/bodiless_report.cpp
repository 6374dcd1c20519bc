// Reports without a body: every record the report takes, field by field.
//
//   kind  between fields                       after the record
//   0, 1  the value padded to its display      line end; with bit 7 of the
//         width plus one (after each value)    kind flags a second one
//   2, 3  line end                             line end
//   4     byte 18 and a line end               byte 5 and a line end
//   5     separator 1                          separator 2 and a line end;
//                                              separator 2 of 0: separator
//                                              1 and a line end; blank or
//                                              13: the line end alone
//
// Kind 5 with the separators "," and 13 or blank writes text values in
// the quoted form. The exports (kinds 2 and up) leave out the blanks a
// picture pads a value with at its end.

#include <algorithm>

#include "records/field_value.h"
#include "reports/escaped_text.h"
#include "reports/paging_escaped_sink.h"
#include "reports/report_run_engine.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

constexpr uint8_t kFieldEnd = 18;  // kind 4, shown as ^R
constexpr uint8_t kRecordEnd = 5;  // kind 4, shown as ^E
constexpr uint8_t kDefaultSeparator1 = 124;
constexpr uint8_t kDefaultSeparator2 = 126;

}  // namespace

std::vector<FieldEntry> ReportRunEngine::bodiless_fields() const {
  const uint8_t flags = report_.definition.kind_flags();
  std::vector<FieldEntry> out;
  if (flags & ReportDefinition::kListFields) {
    if (!p_.list_window_fields) fail("the list window's fields are not known here");
    for (uint8_t n : p_.list_window_fields(panel_)) {
      if (std::optional<FieldEntry> f = panel_.field(n)) out.push_back(*f);
    }
    return out;
  }
  for (const FieldEntry& f : panel_.fields()) {
    if (f.kind() == kLinkMarker) continue;
    if (flags & ReportDefinition::kStoredFieldsOnly) {
      if (f.kind() == kDerivedField) continue;
    } else if (f.is_hidden()) {
      continue;
    }
    out.push_back(f);
  }
  return out;
}

void ReportRunEngine::run_bodiless() {
  const std::vector<FieldEntry> fields = bodiless_fields();
  visit_records([&](ReportRecord& r) {
    write_bodiless_record(fields, r);
    return record_written();
  });
  if ((sink_.destinations() & kReportPrinter) && kind_ < 3) {
    const int bits = sink_.destinations();
    sink_.set_destinations(kReportPrinter);
    sink_.form_feed();
    sink_.set_destinations(bits);
  }
}

void ReportRunEngine::write_bodiless_record(const std::vector<FieldEntry>& fields,
                                            const ReportRecord& record) {
  uint8_t sep1 = report_.definition.separator(1);
  uint8_t sep2 = report_.definition.separator(2);
  if (sep1 == 0 && sep2 == 0) {
    sep1 = kDefaultSeparator1;
    sep2 = kDefaultSeparator2;
  }
  const bool quote_texts = kind_ == 5 && sep1 == ',' && (sep2 == 13 || sep2 == ' ');
  FieldCalculations::Record calc{panel_, record.bytes, record.number};
  FieldCalculations::Reading reading(p_.calculations, calc);
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldEntry& f = fields[i];
    std::string text;
    if (f.kind() == kDerivedField) {
      text = p_.calculations.derived_display_text(calc, f);
    } else if (f.is_long_text()) {
      const std::span<const uint8_t> b = field_bytes(f, record.bytes);
      walk_content_stream(
          p_.calculations.long_text(b.size() >= 3 ? get_u24(b.data()) : 0),
          [&](std::span<const uint8_t> run, bool line_break) {
            if (line_break) {
              text += ' ';
            } else {
              text.append(run.begin(), run.end());
            }
            return true;
          });
    } else {
      text = field_display_text(panel_, f, record.bytes, p_.national);
    }
    const bool last = i + 1 == fields.size();
    if (kind_ <= 1) {
      const int width = field_rectangle(panel_, f, p_.national).width;
      text.resize(std::max(text.size(), static_cast<size_t>(width + 1)), ' ');
      paging_->text(text);
      continue;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    if (quote_texts && f.storage_class() == kTextClass) {
      PagingEscapedSink out = escaped_sink();
      EscapedText(out, p_.second_letter)
          .quoted_string({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    } else {
      paging_->text(text);
    }
    if (kind_ <= 3) {
      if (!last) paging_->line_end();
    } else if (kind_ == 4) {
      const char c = static_cast<char>(last ? kRecordEnd : kFieldEnd);
      paging_->text(std::string_view(&c, 1));
      paging_->line_end();
    } else if (!last) {
      const char c = static_cast<char>(sep1);
      paging_->text(std::string_view(&c, 1));
    } else {
      const uint8_t end = sep2 == 0 ? sep1 : sep2;
      if (end != ' ' && end != 13) {
        const char c = static_cast<char>(end);
        paging_->text(std::string_view(&c, 1));
      }
      paging_->line_end();
    }
  }
  if (kind_ <= 1) {
    paging_->line_end();
    if (report_.definition.kind_flags() & ReportDefinition::kBlankAfterRecord)
      paging_->line_end();
  } else if (kind_ <= 3) {
    paging_->line_end();
  }
}

}  // namespace zq
