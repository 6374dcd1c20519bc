// What a damaged structure file can do to a panel definition, found where
// the definition is read.
//
// The record screen, the line editor, the data file and the indexes rely
// on a definition the designers wrote: it carries its own panel number
// (which names its data file), every field has a descriptor and a
// place on the screen, a stored text has a width, a stored field lies
// inside the record. A definition that breaks one of these cannot be
// worked with; the panel store refuses it with error 187 and a notice
// naming the file, the panel and the field. Lesser faults (a picture that
// cannot be used, a field outside its window) are for zqtool check.

#ifndef ZQ_RECORDS_DEFINITION_DAMAGE_H_
#define ZQ_RECORDS_DEFINITION_DAMAGE_H_

#include <string>
#include <vector>

#include "records/panel_definition.h"
#include "values/national_settings.h"

namespace zq {

// Why the definition read as panel `number` cannot be worked with; empty
// when it can.
std::string unusable_part(const PanelDefinition& panel, int number);

// The fields' pictures and places that the designers never write: a
// picture that cannot be parsed or does not suit how the field is stored,
// a field that does not fit in the panel window. Each names its field.
std::vector<std::string> picture_and_place_problems(const PanelDefinition& panel,
                                                    const NationalSettings& national);

}  // namespace zq

#endif  // ZQ_RECORDS_DEFINITION_DAMAGE_H_
