// Posted totals against what posts into them: for every field that other
// records post into, the value each record holds and the sum of the
// amounts the records linked to it post, each rounded into the field as
// the posting step rounds it.
//
// Only totals that follow from the records alone are weighed: the target
// field must be protected (nobody typed a starting value into it), and a
// link that posts only the difference of a change (link option 0x20)
// leaves totals that depend on history, so its postings are not summed.

#ifndef ZQ_TOOLS_POSTING_CHECK_H_
#define ZQ_TOOLS_POSTING_CHECK_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "storage/storage.h"
#include "tools/database_files.h"

namespace zq {

// The sums the records of `sources` post into the totals that can be
// weighed, each in a record image of its target: (target panel, target
// field) -> record number -> the image (a target nothing posts into is
// there with no records). `all` holds every panel's definition.
using PostedSums =
    std::map<std::pair<int, int>, std::map<uint32_t, std::vector<uint8_t>>>;
PostedSums posted_sums(Env& env, Storage& storage, PanelStore& panels,
                       const std::vector<PanelDefinition>& sources,
                       const std::vector<PanelDefinition>& all,
                       const DatabaseTables& tables);

// Each total that differs, naming the panel, the record and the field.
std::vector<std::string> check_posted_totals(
    Env& env, Storage& storage, PanelStore& panels,
    const std::vector<PanelDefinition>& definitions, const DatabaseTables& tables);

}  // namespace zq

#endif  // ZQ_TOOLS_POSTING_CHECK_H_
