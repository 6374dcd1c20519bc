// A value read from an import file put into its field, through the
// field's picture as typing it would:
//
//   text       as read, trailing blanks dropped, upper-cased when the
//              picture asks for capitals; longer than the field: refused
//              (cutting it would lose what the file holds)
//   number     through the picture's number parser; a value holding
//              characters that no number is written with, one with more
//              integer digits than the picture shows (or a sign it does
//              not show), or one that does not fit the field, is refused
//   date, time through the date parser in the national order
//   long text  its lines as a text with line breaks
//
// An empty value clears the field.

#ifndef ZQ_EXCHANGE_IMPORT_VALUES_H_
#define ZQ_EXCHANGE_IMPORT_VALUES_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/field_pictures.h"
#include "records/panel_definition.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

// Why the value cannot go into its field; empty when it went in. A long
// text is stored into the text file and its pointer added to `texts`, so
// that a refused record can release it. The field's picture comes from
// `pictures`, with the national settings.
std::string put_imported_value(Storage& storage, const PanelDefinition& panel,
                               const FieldEntry& field, std::span<uint8_t> record,
                               std::string_view value, FieldPictures& pictures,
                               std::vector<uint32_t>& texts);

}  // namespace zq

#endif  // ZQ_EXCHANGE_IMPORT_VALUES_H_
