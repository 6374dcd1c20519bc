// How far a commit goes to the disk before it counts as done: the
// ZQ_SYNC setting.
//
//   strict  (the default; also "on", "1", "yes") every file the commit
//           wrote is synced, then the journal's commit marker, before the
//           operation counts as done: neither a killed program nor a power
//           cut or a crash of the system loses a stored record or leaves
//           half of one.
//   normal  as strict, but the commit marker is not synced on its own (the
//           next operation's first sync takes it along): a power cut may
//           undo the last committed operation, always whole.
//   off     (also "0", "no") nothing is synced: a killed program loses
//           nothing committed, but a power cut or a crash of the system
//           may leave the last operations half on the disk.

#ifndef ZQ_STORAGE_SYNC_SETTING_H_
#define ZQ_STORAGE_SYNC_SETTING_H_

#include <optional>
#include <string>

#include "platform/env.h"

namespace zq {

enum class SyncLevel { kOff, kNormal, kStrict };

// The level a value of ZQ_SYNC names (case does not count); nothing for a
// value that names none.
std::optional<SyncLevel> sync_level_named(const std::string& value);

// The level ZQ_SYNC gives, and what is wrong with the setting (empty when
// nothing is). A value that names no level gives the strict level, never
// a weaker one than the user may have meant.
struct SyncSetting {
  SyncLevel level = SyncLevel::kStrict;
  std::string problem;
};
SyncSetting sync_setting(Env& env);

// The level's name as ZQ_SYNC spells it.
const char* sync_level_name(SyncLevel level);

}  // namespace zq

#endif  // ZQ_STORAGE_SYNC_SETTING_H_
