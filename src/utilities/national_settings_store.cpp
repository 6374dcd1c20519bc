/*
 * Writes the settings record and the month names into the structure file, starting from the stored
 * record so that bytes write_settings_object leaves alone survive.
 */
#include "utilities/national_settings_store.h"

#include <algorithm>
#include <vector>

#include "utilities/character_tables.h"

namespace zq {

void store_national_settings(ObjectStore& structure, const NationalSettings& settings) {
  std::vector<uint8_t> record(NationalSettings::kSettingsObjectSize, 0);
  if (const auto stored =
          stored_table(structure, kNationalTablesRoot, kSettingsElement)) {
    // A shorter stored record leaves zeros at the end; a longer one is copied only up to
    // kSettingsObjectSize.
    std::copy_n(stored->begin(), std::min(stored->size(), record.size()),
                record.begin());
  }
  settings.write_settings_object(record);
  store_table(structure, kNationalTablesRoot, kSettingsElement, record);
  const auto months = settings.month_block();
  store_table(structure, kNationalTablesRoot, kMonthNamesElement, months);
}

}  // namespace zq
