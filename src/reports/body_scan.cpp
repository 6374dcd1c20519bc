/*
 * Walks a report body once, front to back, and collects where its sections start, which fields and
 * variables its codes name, and where totals and record counts stand. scan_report_body starts a
 * Scanner on the top level; level() reads the items, checks each code's length and passes codes
 * other than section markers and code 10 to code(), which calls level() again for a linked report.
 * The levels share one reader, so a nested level picks up where its parent stopped. The first
 * failure sets the error and ends the walk, leaving the rest of the result partly filled.
 */
#include "reports/body_scan.h"

#include "platform/coding.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

// Data bytes each code type needs at least (the type included); -1 for
// a type the run does not know.
int minimum_bytes(uint8_t type) {
  switch (type) {
    // Type, width, total kind, path length and picture count: a field code with no path and an
    // empty picture. decode_field_code checks the longer ones.
    case kCodeField:
      return 5;
    case kCodeReportHeader:
    case kCodePageHeader:
    case kCodeGroupHeader:
    case kCodeRecord:
    case kCodeGroupFooter:
    case kCodePageFooter:
    case kCodeReportFooter:
    case kCodeLinkedEnd:
    case kCodePageBreak:
    case kCodeKeepTogether:
    case 13:
    case 16:
    case 17:
    case 22:
    case kCodeDelete:
    case 24:
    case 28:
    case 31:
    case 65:
    case kCodeRawBytes:
      return 1;
    case kCodeColumns:
    case kCodeBreakField:
    case kCodeCondition:
    case kCodeInput:
    case kCodeEnding:
    case kCodeDestinations:
    case kCodeStop:
    case kCodeInclude:
    case kCodeLinkedReport:
      return 2;
    case kCodeAssign:
    case kCodeSetPage:
    case kCodeLookup:
    case kCodeTab:
      return 3;
    case kCodeCalculation:
      return 4;
    case kCodeAttribute:
      return 5;
    default:
      return -1;
  }
}

class Scanner {
 public:
  Scanner(std::span<const uint8_t> body, BodyScan& out) : reader_(body), out_(out) {}

  // Reads one level up to its code 10 (linked) or the end of the body.
  void level(BodyLevel& level, bool linked) {
    // Items before the first marker count as part of a record section.
    int section = kCodeRecord;
    bool implicit_record = true;
    // A nested level starts on its own panel, so a lookup in the parent does not carry into it;
    // code() restores the parent's value afterwards.
    after_lookup_ = false;
    const size_t first = reader_.position();
    for (;;) {
      // Taken before next(), so it is the place of the code itself: the key of totals, linked and
      // record_counts, and the byte an error message names.
      const size_t at = reader_.position();
      const ContentItem item = reader_.next();
      if (item.kind == ContentItem::Kind::kEnd) {
        if (linked) fail(at, "a linked report (code 63) is not closed by a code 10");
        break;
      }
      if (item.kind == ContentItem::Kind::kLineBreak) {
        if (!linked && section == kCodePageFooter) ++level.page_footer_lines;
        continue;
      }
      if (item.kind != ContentItem::Kind::kCode) continue;
      const std::span<const uint8_t> d = item.bytes;
      if (d.empty()) {
        fail(at, "an empty code");
        return;
      }
      const int need = minimum_bytes(d[0]);
      if (need < 0) {
        fail(at, "code type " + std::to_string(d[0]) + " is not a report code");
        return;
      }
      if (static_cast<int>(d.size()) < need) {
        fail(at, "code type " + std::to_string(d[0]) + " needs " +
                     std::to_string(need) + " data bytes");
        return;
      }
      if (d[0] >= kCodeReportHeader && d[0] <= kCodeReportFooter) {
        section = d[0];
        after_lookup_ = false;
        // The reader already stands behind the marker. Code 3 goes to index 0 and code 9 to index
        // 6; a marker that comes twice keeps its later place.
        level.starts[section - kCodeReportHeader] = reader_.position();
        if (section == kCodeRecord) implicit_record = false;
        continue;
      }
      if (d[0] == kCodeLinkedEnd) {
        if (!linked) {
          fail(at, "a code 10 closes no linked report");
          return;
        }
        break;
      }
      code(level, section, at, d);
      // After a failure inside a linked report the reader is not behind its code 10, so the parent
      // must not read on.
      if (out_.error != 0) return;
    }
    // Without a code 6 the record section starts at the level's first byte, even if other markers
    // were found.
    if (implicit_record) level.starts[kCodeRecord - kCodeReportHeader] = first;
    level.end = reader_.position();
  }

 private:
  // level() has held the data against minimum_bytes, so the fixed indexes read here exist. The
  // variable length parts of a field code are left to decode_field_code.
  void code(BodyLevel& level, int section, size_t at, std::span<const uint8_t> d) {
    switch (d[0]) {
      case kCodeField: {
        const std::optional<FieldCode> f = decode_field_code(d);
        if (!f) {
          fail(at, "a field code whose path or picture does not fit its data");
          return;
        }
        if (f->path.empty()) {
          system_value(section, at, d[2]);
          return;
        }
        // A path has at least two bytes here, since decode_field_code refuses a length of 1. Path
        // 0,7 reads variable 7; 0,0 and 0,0,S name no variable and are not listed.
        if (f->path[0] == 0 && f->path.size() == 2 && f->path[1] != 0) {
          out_.variables_read.push_back(f->path[1]);
        } else if (f->path[0] != 0 && !after_lookup_) {
          level.field_paths.push_back(f->path);
        }
        if (f->total != 0) {
          if (f->total > 5) {
            fail(at, "total kind " + std::to_string(f->total) + " is not 1 to 5");
            return;
          }
          // Only totals in footers are listed, by position: an average in a group footer at byte
          // 40 puts 40 into totals[0]. Elsewhere the code passes without an entry.
          if (section == kCodeGroupFooter) level.totals[0].push_back(at);
          if (section == kCodePageFooter) level.totals[1].push_back(at);
          if (section == kCodeReportFooter) level.totals[2].push_back(at);
        }
        return;
      }
      case kCodeColumns:
        level.columns = d[1] == 0 ? 1 : d[1];
        return;
      case kCodeBreakField:
        level.break_field = d[1];
        level.field_paths.push_back({1, d[1]});
        return;
      case kCodeAssign:
        out_.changes_records = true;
        out_.variables_read.push_back(d[1]);
        level.field_paths.push_back({1, d[2]});
        return;
      case kCodeDelete:
        out_.changes_records = true;
        return;
      case kCodeCondition:
      case kCodeEnding:
      case kCodeStop:
        // The flag belongs to the level at hand: a condition in a linked report's record section
        // marks the child, not its parent.
        if (section == kCodeRecord) level.record_has_conditions = true;
        out_.variables_read.push_back(d[1]);
        return;
      case kCodeLookup:
        // Holds until the next section marker, so field codes in between are kept out of
        // field_paths.
        after_lookup_ = true;
        level.field_paths.push_back({1, d[2]});
        out_.variables_read.push_back(d[1]);
        return;
      case kCodeInclude:
        out_.variables_read.push_back(d[1]);
        return;
      case kCodeCalculation:
      case kCodeInput:
        out_.variables_defined.push_back(d[1]);
        return;
      case kCodeLinkedReport: {
        auto child = std::make_unique<BodyLevel>();
        child->link_field = d[1];
        level.field_paths.push_back({1, d[1]});
        // The map owns the child from the next line on; the reference stays good because moving
        // the pointer does not move the level.
        BodyLevel& c = *child;
        level.linked[at] = std::move(child);
        const bool lookup = after_lookup_;
        this->level(c, true);
        after_lookup_ = lookup;
        return;
      }
      default:
        return;
    }
  }

  // A field code with no path: data byte 2 names what it writes.
  void system_value(int section, size_t at, uint8_t which) {
    if (which < static_cast<uint8_t>(SystemValue::kDate) ||
        which > static_cast<uint8_t>(SystemValue::kRecordCount)) {
      fail(at, "a field code with no path names system value " + std::to_string(which) +
                   ", not 1 to 4");
      return;
    }
    if (which != static_cast<uint8_t>(SystemValue::kRecordCount)) return;
    // Stays -1 in a record section, where the value is the number of the record and no set is
    // counted.
    int set = -1;
    if (section == kCodeGroupHeader || section == kCodeGroupFooter) set = 0;
    if (section == kCodePageHeader || section == kCodePageFooter) set = 1;
    if (section == kCodeReportHeader || section == kCodeReportFooter) set = 2;
    out_.record_counts[at] = set;
  }

  void fail(size_t at, std::string what) {
    // Keeps the first failure, the one nearest the cause.
    if (out_.error != 0) return;
    out_.error = kUnknownCodeError;
    out_.message = "report body, byte " + std::to_string(at) + ": " + what;
  }

  ContentReader reader_;
  BodyScan& out_;
  bool after_lookup_ = false;
};

}  // namespace

// Data 2,8,0,2,1,5,0 gives width 8, no total, path 1,5 and an empty picture: m is 2, the picture's
// count is byte 6, and 7 bytes are needed. Each size check comes before the read it covers, and
// bytes past the picture are ignored.
std::optional<FieldCode> decode_field_code(std::span<const uint8_t> d) {
  if (d.size() < 5 || d[0] != kCodeField) return std::nullopt;
  const size_t m = d[3];
  if (m == 1 || d.size() < 4 + m + 1) return std::nullopt;
  const size_t picture_length = d[4 + m];
  if (d.size() < 5 + m + picture_length) return std::nullopt;
  FieldCode f;
  f.width = d[1];
  if (m == 0) {
    f.system_value = static_cast<SystemValue>(d[2]);
  } else {
    f.total = d[2];
  }
  f.path.assign(d.begin() + 4, d.begin() + 4 + static_cast<std::ptrdiff_t>(m));
  f.picture.assign(d.begin() + 5 + static_cast<std::ptrdiff_t>(m),
                   d.begin() + 5 + static_cast<std::ptrdiff_t>(m + picture_length));
  return f;
}

// Look at error before using the other members; after a failure they cover the body only up to
// that place.
BodyScan scan_report_body(std::span<const uint8_t> body) {
  BodyScan scan;
  Scanner(body, scan).level(scan.top, false);
  return scan;
}

}  // namespace zq
