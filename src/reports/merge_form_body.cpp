#include "reports/merge_form_body.h"

#include <algorithm>

#include "reports/body_scan.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

using Kind = ContentItem::Kind;

struct Item {
  Kind kind = Kind::kEnd;
  std::vector<uint8_t> bytes;  // a run's characters, a code's data
};

using Items = std::vector<Item>;

Items read_items(std::span<const uint8_t> body) {
  Items items;
  ContentReader reader(body);
  for (ContentItem i = reader.next(); i.kind != Kind::kEnd; i = reader.next()) {
    items.push_back({i.kind, std::vector<uint8_t>(i.bytes.begin(), i.bytes.end())});
  }
  return items;
}

std::vector<uint8_t> write_items(const Items& items) {
  ContentWriter w;
  for (const Item& i : items) {
    if (i.kind == Kind::kLineBreak) {
      w.line_break();
    } else if (i.kind == Kind::kCode) {
      w.code(i.bytes);
    } else {
      w.text(i.bytes);
    }
  }
  return w.finish();
}

Item run_of(uint8_t c) { return {Kind::kRun, {c}}; }
Item line_break() { return {Kind::kLineBreak, {}}; }
Item code(std::vector<uint8_t> data) { return {Kind::kCode, std::move(data)}; }

bool is_run_of(const Items& items, size_t i, uint8_t c) {
  return i < items.size() && items[i].kind == Kind::kRun &&
         items[i].bytes.size() == 1 && items[i].bytes[0] == c;
}

bool is_line_break(const Items& items, size_t i) {
  return i < items.size() && items[i].kind == Kind::kLineBreak;
}

// The report's own section marker at i (not one of a linked report):
// its code type, else 0. `depth` counts the linked reports open before i.
int own_marker(const Items& items, size_t i, int& depth) {
  if (items[i].kind != Kind::kCode || items[i].bytes.empty()) return 0;
  const uint8_t type = items[i].bytes[0];
  if (type == kCodeLinkedReport) ++depth;
  if (type == kCodeLinkedEnd && depth > 0) --depth;
  if (depth != 0 || type < kCodeReportHeader || type > kCodeReportFooter) return 0;
  return type;
}

// Where the report's marker `type` stands, creating it when missing.
size_t marker_index(Items& items, int type) {
  int depth = 0;
  size_t later = items.size();
  for (size_t i = 0; i < items.size(); ++i) {
    const int m = own_marker(items, i, depth);
    if (m == type) return i;
    if (m > type && later == items.size()) later = i;
  }
  // Text before any marker is shown as the report header: its marker goes
  // in front of it.
  const size_t at = type == kCodeReportHeader ? 0 : later;
  items.insert(items.begin() + static_cast<long>(at),
               code({static_cast<uint8_t>(type)}));
  return at;
}

// The end of the section whose marker stands at `marker`: the next of
// the report's own markers, or the end of the body.
size_t section_end(const Items& items, size_t marker) {
  int depth = 0;
  for (size_t i = marker + 1; i < items.size(); ++i) {
    if (own_marker(items, i, depth) != 0) return i;
  }
  return items.size();
}

bool starts_line(const Items& items, size_t i, size_t section_start) {
  return i == section_start || is_line_break(items, i - 1);
}

// The last line of the section [start, end) holding `c` alone, created at
// the section's end when missing; the index of its run.
size_t line_of(Items& items, size_t start, size_t end, uint8_t c) {
  for (size_t i = end; i-- > start;) {
    if (is_run_of(items, i, c) && starts_line(items, i, start) &&
        (i + 1 == end || is_line_break(items, i + 1))) {
      return i;
    }
  }
  Items added;
  if (!starts_line(items, end, start)) added.push_back(line_break());
  added.push_back(run_of(c));
  added.push_back(line_break());
  items.insert(items.begin() + static_cast<long>(end), added.begin(), added.end());
  return end + added.size() - 2;
}

}  // namespace

std::vector<uint8_t> add_merge_field(std::span<const uint8_t> body,
                                     std::span<const uint8_t> field_code) {
  Items items = read_items(body);
  const size_t marker = marker_index(items, kCodeRecord);
  const size_t end_of_record =
      line_of(items, marker + 1, section_end(items, marker), kMergeRecordEnd);
  const Item added[] = {code({field_code.begin(), field_code.end()}),
                        run_of(kMergeFieldEnd), line_break()};
  items.insert(items.begin() + static_cast<long>(end_of_record), std::begin(added),
               std::end(added));
  return write_items(items);
}

std::vector<uint8_t> add_merge_label(std::span<const uint8_t> body,
                                     std::string_view label) {
  Items items = read_items(body);
  const size_t marker = marker_index(items, kCodeReportHeader);
  const size_t start = marker + 1;
  if (!(is_run_of(items, start, kMergeHeaderStart) &&
        (start + 1 == section_end(items, marker) || is_line_break(items, start + 1)))) {
    const Item first[] = {run_of(kMergeHeaderStart), line_break()};
    items.insert(items.begin() + static_cast<long>(start), std::begin(first),
                 std::end(first));
  }
  // The header's end: a line of byte 18 followed by a line of byte 5.
  const size_t end = section_end(items, marker);
  size_t closing = end;
  for (size_t i = end; i-- > start;) {
    if (is_run_of(items, i, kMergeFieldEnd) && starts_line(items, i, start) &&
        is_line_break(items, i + 1) && is_run_of(items, i + 2, kMergeRecordEnd) &&
        (i + 3 == end || is_line_break(items, i + 3))) {
      closing = i;
      break;
    }
  }
  if (closing == end) {
    Items added;
    if (!starts_line(items, end, start)) added.push_back(line_break());
    for (const uint8_t c : {kMergeFieldEnd, kMergeRecordEnd}) {
      added.push_back(run_of(c));
      added.push_back(line_break());
    }
    items.insert(items.begin() + static_cast<long>(end), added.begin(), added.end());
    closing = end + added.size() - 4;
  }
  Items line;
  line.push_back(code({kAttributeCodeKind, 1, 1, 0, 1}));
  for (size_t at = 0; at < label.size(); at += kStreamMaxRun) {
    const std::string_view part = label.substr(at, kStreamMaxRun);
    line.push_back({Kind::kRun, std::vector<uint8_t>(part.begin(), part.end())});
  }
  line.push_back(code({kAttributeCodeKind, 1, 1, 1, 0}));
  line.push_back(line_break());
  items.insert(items.begin() + static_cast<long>(closing), line.begin(), line.end());
  return write_items(items);
}

}  // namespace zq
