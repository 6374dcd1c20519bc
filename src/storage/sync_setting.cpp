/*
 * Turns the text of ZQ_SYNC into a sync level, and keeps the default level with a problem text
 * when the value matches no name.
 */
#include "storage/sync_setting.h"

#include <algorithm>
#include <cctype>

namespace zq {

std::optional<SyncLevel> sync_level_named(const std::string& value) {
  std::string v = value;
  std::transform(v.begin(), v.end(), v.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // An empty value counts as strict, so it reports no problem, just like an unset variable.
  if (v.empty() || v == "strict" || v == "on" || v == "1" || v == "yes")
    return SyncLevel::kStrict;
  if (v == "normal") return SyncLevel::kNormal;
  if (v == "off" || v == "0" || v == "no") return SyncLevel::kOff;
  return std::nullopt;
}

SyncSetting sync_setting(Env& env) {
  SyncSetting out;
  const std::optional<std::string> value = env.get_variable("ZQ_SYNC");
  if (!value) return out;
  if (const std::optional<SyncLevel> level = sync_level_named(*value)) {
    out.level = *level;
  } else {
    out.problem = "ZQ_SYNC=\"" + *value +
                  "\" names no level (strict, normal or off): commits are synced "
                  "strictly";
  }
  return out;
}

const char* sync_level_name(SyncLevel level) {
  switch (level) {
    case SyncLevel::kOff:
      return "off";
    case SyncLevel::kNormal:
      return "normal";
    // kStrict leaves the switch for the final return, which also covers a value outside the enum.
    case SyncLevel::kStrict:
      break;
  }
  return "strict";
}

}  // namespace zq
