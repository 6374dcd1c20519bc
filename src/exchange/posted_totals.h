// What exported records post into totals. Applied again, records post
// into their totals as they are stored, so an export that carries a total
// as it stands would have it doubled: the exports write each total less
// what the exported records post into it.
//
// Only totals that follow from the records alone are weighed: the target
// field must be protected (nobody typed a starting value into it), and a
// link that posts only the difference of a change (link option 0x20)
// leaves totals that depend on history, so its postings are not summed.

#ifndef ZQ_EXCHANGE_POSTED_TOTALS_H_
#define ZQ_EXCHANGE_POSTED_TOTALS_H_

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

// The sums the records of `sources` post into the totals that can be
// weighed, each in a record image of its target: (target panel, target
// field) -> record number -> the image (a target nothing posts into is
// there with no records). `all` holds every panel's definition; the
// tables are the database's collating and upper-case tables.
using PostedSums =
    std::map<std::pair<int, int>, std::map<uint32_t, std::vector<uint8_t>>>;
PostedSums posted_sums(Env& env, Storage& storage, PanelStore& panels,
                       const std::vector<PanelDefinition>& sources,
                       const std::vector<PanelDefinition>& all,
                       const NationalSettings& national,
                       const CharacterTable& collating,
                       const CharacterTable& upper_case);

// Record `n` of `panel` with each total less what `sums` say posts into
// it.
void take_out_postings(const PanelDefinition& panel, uint32_t n, const PostedSums& sums,
                       std::vector<uint8_t>& record);

}  // namespace zq

#endif  // ZQ_EXCHANGE_POSTED_TOTALS_H_
