/*
 * Looks pictures up by field number alone, so fields of different panels with the same number
 * share one entry.
 */
#include "exchange/field_pictures.h"

#include "records/field_value.h"

namespace zq {

const Picture& FieldPictures::of(const PanelDefinition& panel,
                                 const FieldEntry& field) {
  std::string text = panel.picture(field);
  const auto known = by_field_.find(field.number);
  if (known != by_field_.end() && known->second.text == text &&
      known->second.storage_class == field.storage_class() &&
      known->second.length == field.length) {
    return known->second.picture;
  }
  Parsed parsed{std::move(text), field.storage_class(), field.length,
                field_picture(panel, field, national_)};
  // The entry is overwritten in place: a reference returned earlier for this field number now
  // shows the new picture.
  return (by_field_[field.number] = std::move(parsed)).picture;
}

}  // namespace zq
