// Posted totals against what posts into them: for every field that other
// records post into, the value each record holds and the sum of the
// amounts the records linked to it post, each rounded into the field as
// the posting step rounds it (exchange/posted_totals.h says which totals
// are weighed).

#ifndef ZQ_TOOLS_POSTING_CHECK_H_
#define ZQ_TOOLS_POSTING_CHECK_H_

#include <string>
#include <vector>

#include "exchange/posted_totals.h"
#include "platform/env.h"
#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "storage/storage.h"
#include "tools/database_files.h"

namespace zq {

// Each total that differs, naming the panel, the record and the field.
std::vector<std::string> check_posted_totals(
    Env& env, Storage& storage, PanelStore& panels,
    const std::vector<PanelDefinition>& definitions, const DatabaseTables& tables);

}  // namespace zq

#endif  // ZQ_TOOLS_POSTING_CHECK_H_
