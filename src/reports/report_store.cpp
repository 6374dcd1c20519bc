/*
 * Keeps reports as a numbered list in the structure file, each element pointing to a definition
 * that points in turn to the report's name, body, output file name and selection, stored as
 * objects of their own. Loading follows these pointers and copies the items into a LoadedReport;
 * saving compares that copy with the stored report and writes only the items that differ. An item
 * pointer of 0 means that the item is absent. The first free element ends the list, so removal has
 * to close the gap it makes.
 */
#include "reports/report_store.h"

#include <algorithm>
#include <array>

#include "platform/control.h"

namespace zq {

int ReportStore::count() {
  if (structure_.root_get(kReportListRoot) == 0) return 0;
  int n = 0;
  while (n < ObjectStore::kMaxElements &&
         !ObjectStore::is_free_element(structure_.array_get(n + 1, kReportListRoot))) {
    ++n;
  }
  return n;
}

int ReportStore::number_of(uint32_t definition) {
  const int n = count();
  for (int number = 1; definition != 0 && number <= n; ++number) {
    if (element(number) == definition) return number;
  }
  return 0;
}

uint32_t ReportStore::element(int number) {
  // Callers pass numbers on unchecked: 0 or a number past the last report aborts here before an
  // element is fetched.
  if (number < 1 || number > count()) error_abort(kDamagedReportError);
  return structure_.array_get(number, kReportListRoot);
}

std::string ReportStore::counted_text(uint32_t pointer) {
  if (pointer == 0) return {};
  const ObjectBuffer& b = structure_.read(pointer);
  const std::span<const uint8_t> d = b.data();
  if (b.is_placeholder() || d.empty()) return {};
  // A length byte larger than the object is cut to what is there: 9 in an object of 5 bytes gives
  // 4 characters.
  const size_t n = std::min<size_t>(d[0], d.size() - 1);
  return std::string(d.begin() + 1, d.begin() + 1 + static_cast<std::ptrdiff_t>(n));
}

uint32_t ReportStore::store_counted(std::string_view text) {
  std::vector<uint8_t> data(text.size() + 1);
  // The length must fit one byte, so of 300 characters 255 are stored, in an object of 256 bytes.
  data[0] = static_cast<uint8_t>(std::min<size_t>(text.size(), 255));
  std::copy(text.begin(), text.begin() + data[0], data.begin() + 1);
  data.resize(data[0] + 1u);
  return structure_.store(data);
}

// Unlike load(), a definition that cannot be decoded gives 0 here instead of an abort, so a list
// can still show the other reports.
int ReportStore::panel_of(int number) {
  const ObjectBuffer& b = structure_.read(element(number));
  std::optional<ReportDefinition> d = ReportDefinition::decode(b.raw());
  return d ? d->panel() : 0;
}

std::string ReportStore::name_of(int number) {
  const ObjectBuffer& b = structure_.read(element(number));
  std::optional<ReportDefinition> d = ReportDefinition::decode(b.raw());
  return d ? counted_text(d->name_item()) : std::string();
}

LoadedReport ReportStore::load(int number) {
  const ObjectBuffer& b = structure_.read(element(number));
  std::optional<ReportDefinition> d = ReportDefinition::decode(b.raw());
  if (!d || b.is_placeholder()) {
    error_abort(kDamagedReportError,
                "structure file report " + std::to_string(number) +
                    ": the definition is too short or names an unknown kind");
  }
  LoadedReport r{*d, counted_text(d->name_item()), {}, counted_text(d->file_item()), {}};
  if (d->body_item() != 0) {
    const ObjectBuffer& body = structure_.read(d->body_item());
    if (!body.is_placeholder()) r.body.assign(body.data().begin(), body.data().end());
  }
  if (d->selection_item() != 0) {
    const ObjectBuffer& selection = structure_.read(d->selection_item());
    if (!selection.is_placeholder())
      r.selection.assign(selection.data().begin(), selection.data().end());
  }
  return r;
}

int ReportStore::create(int panel) {
  LoadedReport r;
  r.definition.set_panel(panel);
  r.name = std::string(kNewReportName);
  const int number = count() + 1;
  save(number, r);
  return number;
}

void ReportStore::save(int number, LoadedReport& report) {
  if (structure_.root_get(kReportListRoot) == 0) {
    const std::vector<uint8_t> empty(kEmptyListBytes, 0);
    structure_.root_set(structure_.store(empty), kReportListRoot);
  }
  const bool exists = number >= 1 && number <= count();
  std::optional<LoadedReport> old;
  if (exists) old = load(number);
  ReportDefinition& d = report.definition;
  // Items are stored anew when they differ. The old ones are freed only
  // once the new definition is stored, so that a failure in between
  // leaves the stored report whole.
  std::vector<uint32_t> replaced;
  // Gives the pointer to put into the new definition: the old one for an unchanged item, otherwise
  // the result of `store`, which is 0 for an empty body, file name or selection. An old pointer
  // given up is put aside in `replaced`.
  auto item = [&](uint32_t old_pointer, bool same, auto store) -> uint32_t {
    if (exists && same && old_pointer != 0) return old_pointer;
    if (exists && old_pointer != 0) replaced.push_back(old_pointer);
    return store();
  };
  d.set_name_item(item(old ? old->definition.name_item() : 0,
                       old && old->name == report.name,
                       [&] { return store_counted(report.name); }));
  d.set_file_item(item(old ? old->definition.file_item() : 0,
                       old && old->file_name == report.file_name, [&]() -> uint32_t {
                         return report.file_name.empty()
                                    ? 0
                                    : store_counted(report.file_name);
                       }));
  d.set_body_item(item(old ? old->definition.body_item() : 0,
                       old && old->body == report.body, [&]() -> uint32_t {
                         return report.body.empty() ? 0 : structure_.store(report.body);
                       }));
  d.set_selection_item(item(old ? old->definition.selection_item() : 0,
                            old && old->selection == report.selection, [&]() -> uint32_t {
                              return report.selection.empty()
                                         ? 0
                                         : structure_.store(report.selection);
                            }));
  if (exists) {
    const ObjectStore::Replaced r =
        structure_.replace_definition(d.bytes(), element(number));
    // The definition may come to lie elsewhere; the list must then follow, or the report would be
    // looked for at its old place.
    if (r.moved) structure_.array_set(r.pointer, number, kReportListRoot);
  } else {
    // The place is counted, not taken from `number`, so the list stays without gaps.
    structure_.array_set(structure_.store_definition(d.bytes()), count() + 1,
                         kReportListRoot);
  }
  for (const uint32_t p : replaced) structure_.free(p);
  report.changed = false;
}

void ReportStore::free_items(const ReportDefinition& d) {
  for (uint32_t p : {d.name_item(), d.body_item(), d.file_item(), d.selection_item()}) {
    if (p != 0) structure_.free(p);
  }
}

bool ReportStore::remove(int number) {
  if (number <= 1) return false;
  const int n = count();
  const uint32_t pointer = element(number);
  const ObjectBuffer& b = structure_.read(pointer);
  // The item pointers must be read before the definition is freed, as they are found only there.
  if (std::optional<ReportDefinition> d = ReportDefinition::decode(b.raw()))
    free_items(*d);
  structure_.free(pointer);
  // Removing 2 of 4 copies element 3 to 2 and 4 to 3; going upwards, each is read before it is
  // overwritten. Element 4 is then cleared, or count() would still find four.
  for (int j = number; j < n; ++j) {
    structure_.array_set(structure_.array_get(j + 1, kReportListRoot), j,
                         kReportListRoot);
  }
  structure_.array_set(0, n, kReportListRoot);
  return true;
}

int ReportStore::use_count() {
  std::array<uint8_t, 1> b{};
  structure_.cache().read_bytes(structure_.file(), kUseCountAt, b);
  return b[0];
}

void ReportStore::set_use_count(int n) {
  // Without the clamp the cast would wrap: 300 would be stored as 44 and -1 as 255.
  const std::array<uint8_t, 1> b{static_cast<uint8_t>(std::clamp(n, 0, 255))};
  structure_.cache().write_bytes(structure_.file(), kUseCountAt, b);
}

}  // namespace zq
