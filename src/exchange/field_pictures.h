// The pictures of a panel's fields, parsed once for a run that converts
// many values of the same fields (importing a file, applying transactions)
// instead of once for every value.

#ifndef ZQ_EXCHANGE_FIELD_PICTURES_H_
#define ZQ_EXCHANGE_FIELD_PICTURES_H_

#include <map>
#include <string>

#include "records/field_entry.h"
#include "records/panel_definition.h"
#include "values/national_settings.h"
#include "values/picture.h"

namespace zq {

class FieldPictures {
 public:
  // REQUIRES: `national` outlives this and does not change meanwhile.
  explicit FieldPictures(const NationalSettings& national) : national_(national) {}

  const NationalSettings& national() const { return national_; }
  // field_picture(panel, field, national()): parsed again only when the
  // field's stored picture, class or length differ from the last time.
  const Picture& of(const PanelDefinition& panel, const FieldEntry& field);

 private:
  struct Parsed {
    std::string text;
    uint8_t storage_class = 0;
    int length = 0;
    Picture picture;
  };

  const NationalSettings& national_;
  std::map<int, Parsed> by_field_;
};

}  // namespace zq

#endif  // ZQ_EXCHANGE_FIELD_PICTURES_H_
