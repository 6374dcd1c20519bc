// Writing transactions (the format is in transaction_reader.h): a record
// created, changed or deleted, as the journal and the export write them.

#ifndef ZQ_EXCHANGE_TRANSACTION_WRITER_H_
#define ZQ_EXCHANGE_TRANSACTION_WRITER_H_

#include <bitset>
#include <cstdint>
#include <span>
#include <string>

#include "platform/env.h"
#include "records/panel_definition.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

// The date and time as a header carries them: "2026/12/5 9:7:30".
std::string header_date(const LocalTime& t);
std::string header_time(const LocalTime& t);

// The header data of an exported record: the date and a blank before the
// first record of a panel, then the record number.
std::string export_header_data(bool first, const LocalTime& t, uint32_t record);

class TransactionWriter {
 public:
  TransactionWriter(Storage& storage, const NationalSettings& national)
      : storage_(storage), national_(national) {}

  // "#C: " `header_data` CR LF, "=" panel "=", every stored field of
  // `record`, "**" CR LF.
  std::string created(const PanelDefinition& panel, std::span<const uint8_t> record,
                      std::string_view header_data);
  // "#E: " ..., the key of `before` in index `index` (0: the first), then
  // the fields of `record` marked in `changed`.
  std::string changed(const PanelDefinition& panel, int index,
                      std::span<const uint8_t> before, std::span<const uint8_t> record,
                      const std::bitset<256>& changed, std::string_view header_data);
  // "#D: " ..., the key of `record` in index `index`.
  std::string deleted(const PanelDefinition& panel, int index,
                      std::span<const uint8_t> record, std::string_view header_data);

 private:
  void start(std::string& out, char type, const PanelDefinition& panel,
             std::string_view header_data);
  void key(std::string& out, const PanelDefinition& panel, int index,
           std::span<const uint8_t> record);
  void fields(std::string& out, const PanelDefinition& panel,
              std::span<const uint8_t> record, const std::bitset<256>* changed);

  Storage& storage_;
  const NationalSettings& national_;
};

}  // namespace zq

#endif  // ZQ_EXCHANGE_TRANSACTION_WRITER_H_
