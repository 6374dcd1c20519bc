// Changing panel definitions: what the designers do to a definition when
// a field is made from a picture or its picture changes, when properties,
// indexes and links are set, and posting targets added. The designers'
// screens call these; so does zqtool when it builds a database from a
// schema.
//
// Storage of a field made from a picture, by the picture's edit kind:
//
//   edit kind               storage class                  byte 3       modifier
//   1 text                  text                           width        no
//   2 long text             3-byte reference               0            no
//   3 date                  2-byte integer                 0            yes
//   6 time                  4-byte integer                 0            yes
//   4 whole number          4-byte integer below 10        digit        yes
//                           digit positions, else decimal  positions
//   5 number with decimals  the same                       decimals     no

#ifndef ZQ_RECORDS_DEFINITION_EDITOR_H_
#define ZQ_RECORDS_DEFINITION_EDITOR_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/panel_definition.h"
#include "values/national_settings.h"
#include "values/picture.h"

namespace zq {

// Messages of refused changes.
inline constexpr int kPictureChangeRefusedScreen = 20;
inline constexpr int kStoredToDerivedRefusedScreen = 214;
inline constexpr int kDerivedToStoredRefusedScreen = 216;
inline constexpr int kPictureOutsideWindowScreen = 224;
inline constexpr int kDefinitionFullText = 279;

// The edit kind of a picture (1..6 as in the table above).
int edit_kind(const Picture& picture);

// The lowest field number no field of the panel has; 0 when all are used.
int free_field_number(const PanelDefinition& panel);

// A new field made from a picture at (col, row) of the panel window, of
// kind 0 or 1 (derived). Returns its number, or a refusal: 0 when the
// panel has no free field number, -224 when the picture is unusable or
// does not fit in the window, -279 when the definition would outgrow its
// object (nothing is changed then).
int add_field_from_picture(PanelDefinition& panel, std::string_view picture, int col,
                           int row, bool derived, const NationalSettings& national,
                           int number = 0);

// Changes a field's picture. `has_records` says whether the panel's data
// file holds records. Returns 0, or the message number of the refusal (20,
// 214, 216, 224); `to_derived` asks for the field to become derived or
// stored (nothing: it stays).
int change_picture(PanelDefinition& panel, int field, std::string_view picture,
                   bool has_records, const NationalSettings& national,
                   std::optional<bool> to_derived = std::nullopt);

// Links: property 7 and the field's link bit (a plain field becomes
// linked; a link marker stays one).
void set_link(PanelDefinition& panel, int field, const LinkDefinition& link);
void remove_link(PanelDefinition& panel, int field);

// Indexes. add_index returns the new index number, 0 when 199 exist.
int add_index(PanelDefinition& panel, const std::vector<uint8_t>& key_fields);
// Replaces the key fields; a changed index is emptied: its root becomes 0
// and it is marked unmaintained, and, when the file holds records, to be
// built (with panel flag 0x04).
//
// Neither this nor delete_index frees the old tree: the stored definition
// still names it until the changed one is saved, so the tree is freed by
// whoever saves it, afterwards (DataFileConversion::commit does).
void set_index_keys(PanelDefinition& panel, int index,
                    const std::vector<uint8_t>& key_fields, bool has_records);
// Empties an index whose entries no longer follow its definition: root 0,
// unmaintained, and, when the file holds records, to be built (with
// panel flag 0x04). The old tree is freed by whoever saves the change.
void empty_index(PanelDefinition& panel, int index, bool has_records);
// At most 8 condition fields; flag 0x04 follows whether there are any.
// The index is not emptied here: the caller does when the list changed.
void set_index_conditions(PanelDefinition& panel, int index,
                          const std::vector<uint8_t>& condition_fields);
void delete_index(PanelDefinition& panel, int index);

// Posting targets (property 1): mode 0 adds, 1 subtracts.
void add_posting_target(PanelDefinition& panel, int field, uint8_t mode,
                        uint8_t link_field, uint8_t target_field);
void remove_last_posting_target(PanelDefinition& panel, int field);

// Sets or clears option bits of a field (bytes 1 and 2).
void set_field_options(PanelDefinition& panel, int field, uint8_t options_on,
                       uint8_t options_off, uint8_t flags_on, uint8_t flags_off);

}  // namespace zq

#endif  // ZQ_RECORDS_DEFINITION_EDITOR_H_
