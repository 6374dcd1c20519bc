// The record filter of a report's saved selection, for a run: decoded and
// checked against the report's panel once, before the first record.

#ifndef ZQ_REPORTS_SAVED_SELECTION_H_
#define ZQ_REPORTS_SAVED_SELECTION_H_

#include <cstdint>
#include <span>

#include "records/panel_definition.h"
#include "reports/report_run.h"
#include "storage/collation.h"

namespace zq {

// The filter of `selection` (a record selection in its stored form) over
// the records of `panel`; empty when `selection` is. A selection that is
// damaged or no longer suits the panel (a field gone or changed) is error
// 187 raised, naming the report's selection.
ReportRecordFilter saved_selection_filter(std::span<const uint8_t> selection,
                                          const PanelDefinition& panel,
                                          const Collation& collation);

}  // namespace zq

#endif  // ZQ_REPORTS_SAVED_SELECTION_H_
