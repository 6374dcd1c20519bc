// Field values as a transaction file writes them after the field number,
// and read back into a record.
//
//   text       "..." without trailing blanks; a double quote doubled, a
//              character c below 32 as a double quote, a backslash and the
//              character c + 64 (a carriage return: "\M)
//   number     "..." through the picture FN16, leading blanks dropped; a
//              value beyond fourteen digits before or after the decimal
//              point as E, its exponent less one, a blank and the value
//              scaled to one digit before the point ("E19 1.5")
//   date       "year/month/day"; a time (a number shown through a time
//              picture) "hour:minute:second", numbers without leading zeros
//   long text  each run of text as "..." and CR LF, a line break as
//              " CR ", an attribute change as " BF " / " BO " (bold on /
//              off) or " UF " / " UO " (any other attribute); no text: ""

#ifndef ZQ_EXCHANGE_TRANSACTION_VALUES_H_
#define ZQ_EXCHANGE_TRANSACTION_VALUES_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/field_pictures.h"
#include "records/panel_definition.h"
#include "storage/storage.h"
#include "values/national_settings.h"
#include "values/packed_decimal.h"

namespace zq {

// How a field's value is written and read.
enum class ValueForm { kText, kNumber, kDate, kTime, kLongText };
ValueForm value_form(const PanelDefinition& panel, const FieldEntry& field,
                     const NationalSettings& national);

// Text between double quotes, escaped (the quotes included).
void append_quoted(std::string& out, std::string_view text);
// A number as the quoted form writes it (without the quotes).
std::string transaction_number(const PackedDecimal& value,
                               const NationalSettings& national);
// The number a transaction's number text stands for; false when it is no
// number ("12.5", "-3", "E19 1.5").
bool parse_transaction_number(std::string_view text, const NationalSettings& national,
                              PackedDecimal& value);

// Appends the field's value of `record`, in its transaction form. Long
// texts are read from the storage's text file.
void append_field_value(std::string& out, Storage& storage,
                        const PanelDefinition& panel, const FieldEntry& field,
                        std::span<const uint8_t> record,
                        const NationalSettings& national);

// A value as the reader found it: its quoted runs, line breaks and
// attribute changes as a content stream, and whether it was one quoted
// text and nothing else (the only form of a field that is no long text).
struct TransactionValue {
  // With its end byte; left empty for a plain value, whose stream is its
  // text alone (most values are plain and never become a long text).
  std::vector<uint8_t> stream;
  std::string text;  // the runs joined
  bool plain = false;
  bool damaged = false;  // characters that are no item were dropped

  // The value as a content stream, with its end byte.
  std::vector<uint8_t> content() const;
};

// Why a value cannot go into its field; empty when it went in. A long
// text is stored into the text file, its pointer put into the record and
// into `texts` (so that a refused record can release it). The field's
// picture comes from `pictures`, with the national settings.
std::string put_field_value(Storage& storage, const PanelDefinition& panel,
                            const FieldEntry& field, std::span<uint8_t> record,
                            const TransactionValue& value, FieldPictures& pictures,
                            std::vector<uint32_t>& texts);

}  // namespace zq

#endif  // ZQ_EXCHANGE_TRANSACTION_VALUES_H_
