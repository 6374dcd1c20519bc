/*
 * Builds each transaction in one string: a header, then the record's key, then field values,
 * appended in that order. A creation leaves out the key and a deletion the fields; a change takes
 * its key from the old record and its values from the new one. The writer holds only references to
 * the storage and the national settings, so both must outlive it.
 */
#include "exchange/transaction_writer.h"

#include "exchange/transaction_values.h"

namespace zq {

std::string header_date(const LocalTime& t) {
  return std::to_string(t.year) + "/" + std::to_string(t.month) + "/" +
         std::to_string(t.day);
}

std::string header_time(const LocalTime& t) {
  return std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
         std::to_string(t.second);
}

// With record 7 this gives "2026/12/5 7" when it is the first, and just "7" otherwise.
std::string export_header_data(bool first, const LocalTime& t, uint32_t record) {
  return (first ? header_date(t) + " " : std::string()) + std::to_string(record);
}

void TransactionWriter::start(std::string& out, char type, const PanelDefinition& panel,
                              std::string_view header_data) {
  out += '#';
  out += type;
  out += ": ";
  out += header_data;
  // The line stays open after the second equals sign, so the key or the fields follow directly on
  // it.
  out += "\r\n=";
  out += std::to_string(panel.number());
  out += '=';
}

void TransactionWriter::key(std::string& out, const PanelDefinition& panel, int index,
                            std::span<const uint8_t> record) {
  // An index number the panel lacks falls back to its first index, and the number written is that
  // of the index really used. Index 2 over text fields 3 and 5 gives 2+3"A"+5"B"++.
  std::optional<PanelIndex> chosen = panel.index(index);
  if (!chosen) {
    const std::vector<PanelIndex> all = panel.indexes();
    if (!all.empty()) chosen = all.front();
  }
  if (chosen) {
    out += std::to_string(chosen->number);
    for (const uint8_t number : chosen->key_fields) {
      const std::optional<FieldEntry> f = panel.field(number);
      if (!f || !f->is_stored()) continue;
      out += '+';
      out += std::to_string(number);
      append_field_value(out, storage_, panel, *f, record, national_);
    }
  } else {
    // A panel without indexes still gets a key part, "0++".
    out += '0';
  }
  out += "++\r\n";
}

void TransactionWriter::fields(std::string& out, const PanelDefinition& panel,
                               std::span<const uint8_t> record,
                               const std::bitset<256>* changed) {
  // A null `changed` lets every stored field through.
  panel.for_each_field([&](const FieldEntry& f) {
    // Derived fields and link markers take no room in the record.
    if (!f.is_stored() || (changed && !changed->test(f.number))) return;
    out += '*';
    out += std::to_string(f.number);
    append_field_value(out, storage_, panel, f, record, national_);
  });
  out += "**\r\n";
}

std::string TransactionWriter::created(const PanelDefinition& panel,
                                       std::span<const uint8_t> record,
                                       std::string_view header_data) {
  std::string out;
  start(out, 'C', panel, header_data);
  fields(out, panel, record, nullptr);
  return out;
}

std::string TransactionWriter::changed(const PanelDefinition& panel, int index,
                                       std::span<const uint8_t> before,
                                       std::span<const uint8_t> record,
                                       const std::bitset<256>& changed,
                                       std::string_view header_data) {
  std::string out;
  start(out, 'E', panel, header_data);
  key(out, panel, index, before);
  fields(out, panel, record, &changed);
  return out;
}

std::string TransactionWriter::deleted(const PanelDefinition& panel, int index,
                                       std::span<const uint8_t> record,
                                       std::string_view header_data) {
  std::string out;
  start(out, 'D', panel, header_data);
  key(out, panel, index, record);
  return out;
}

}  // namespace zq
