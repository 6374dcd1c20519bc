// The durabilities a bulk benchmark compares, the same on both sides of
// each row: synced (ZQ's strict default against synchronous=EXTRA, which
// also syncs the directory once the journal is gone, so both commits are
// durable) and unsynced (ZQ_SYNC=off against synchronous=OFF), both with
// journal_mode=DELETE (like ZQ's undo journal, it keeps what the
// transaction overwrites).
#ifndef ZQ_BENCH_DURABILITY_PAIRS_H_
#define ZQ_BENCH_DURABILITY_PAIRS_H_

namespace zq::bench {

struct DurabilityPair {
  const char* name;
  bool zq_sync;
  const char* sqlite_journal_mode;
  const char* sqlite_synchronous;
};

inline constexpr DurabilityPair kDurabilityPairs[] = {
    {"synced", true, "DELETE", "EXTRA"},
    {"unsynced", false, "DELETE", "OFF"},
};

}  // namespace zq::bench

#endif  // ZQ_BENCH_DURABILITY_PAIRS_H_
