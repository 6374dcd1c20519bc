#include "storage/sync_setting.h"

#include <gtest/gtest.h>

#include "platform/memory_env.h"

namespace zq {
namespace {

// Each value names its level; one that names none is told, naming the
// value, and syncs strictly rather than less than the user may have meant.
TEST(SyncSetting, ValuesNameTheirLevelAndOthersAreToldAndStrict) {
  const struct {
    const char* value;  // null: unset
    SyncLevel level;
    bool told;
  } cases[] = {
      {nullptr, SyncLevel::kStrict, false},  {"", SyncLevel::kStrict, false},
      {"strict", SyncLevel::kStrict, false}, {"STRICT", SyncLevel::kStrict, false},
      {"on", SyncLevel::kStrict, false},     {"1", SyncLevel::kStrict, false},
      {"yes", SyncLevel::kStrict, false},    {"normal", SyncLevel::kNormal, false},
      {"Normal", SyncLevel::kNormal, false}, {"off", SyncLevel::kOff, false},
      {"OFF", SyncLevel::kOff, false},       {"0", SyncLevel::kOff, false},
      {"no", SyncLevel::kOff, false},        {"of", SyncLevel::kStrict, true},
      {"full", SyncLevel::kStrict, true},    {" off", SyncLevel::kStrict, true},
      {"2", SyncLevel::kStrict, true},
  };
  for (const auto& c : cases) {
    MemoryEnv env;
    if (c.value != nullptr) env.set_variable("ZQ_SYNC", c.value);
    const SyncSetting setting = sync_setting(env);
    const std::string shown = c.value ? c.value : "unset";
    EXPECT_EQ(setting.level, c.level) << shown;
    EXPECT_EQ(!setting.problem.empty(), c.told) << shown;
    if (c.told) {
      EXPECT_NE(setting.problem.find(std::string("\"") + c.value + "\""),
                std::string::npos)
          << setting.problem;
    }
  }
}

}  // namespace
}  // namespace zq
