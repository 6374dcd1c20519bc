/*
 * Turns stored selection bytes into a callable that tests one record at a time, raising an error
 * when the bytes do not decode or do not suit the panel.
 */
#include "reports/saved_selection.h"

#include <memory>
#include <string>

#include "platform/control.h"
#include "records/record_selection.h"

namespace zq {

ReportRecordFilter saved_selection_filter(std::span<const uint8_t> selection,
                                          const PanelDefinition& panel,
                                          const Collation& collation) {
  if (selection.empty()) return {};
  const std::string where = "the report's record selection";
  // Shared ownership lets copies of the returned filter use one decoded selection.
  auto decoded = std::make_shared<const RecordSelection>(
      RecordSelection::decode_or_abort(selection, where));
  if (const std::string unfit = decoded->unfit_for(panel); !unfit.empty()) {
    error_abort(RecordSelection::kDamagedSelectionError, where + ": " + unfit);
  }
  auto definition = std::make_shared<const PanelDefinition>(panel);
  // The filter owns its copy of the panel definition but only refers to the collation, which must
  // outlive it.
  return [decoded, definition, &collation](std::span<const uint8_t> record) {
    return decoded->matches(*definition, record, collation);
  };
}

}  // namespace zq
