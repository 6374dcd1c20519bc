/*
 * Checks the marker's bytes, then its life in an in-memory file system. Temporary ChangeMarker
 * objects play the other stations: they share only the environment, so what they report must have
 * come from the file.
 */
#include "panels/change_marker.h"

#include <gtest/gtest.h>

#include "platform/memory_env.h"

namespace zq {
namespace {

TEST(ChangeMarkerTest, BytesAsTheFileHoldsThem) {
  // Every byte of the numbers differs, so a swapped byte or field would show.
  const ChangeInFlight deletion{ChangeInFlight::kDeletion, 0x0102, 0x03040506,
                                0x0708090A};
  const auto bytes = encode_change_marker(deletion);
  const std::array<uint8_t, kChangeMarkerBytes> expected = {
      2, 0, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x0A, 0x09, 0x08, 0x07, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(decode_change_marker(bytes), deletion);
  // A cleared marker, an unknown kind and a short file name no change.
  std::array<uint8_t, kChangeMarkerBytes> other = bytes;
  other[0] = 0;
  EXPECT_FALSE(decode_change_marker(other));
  other[0] = 3;
  EXPECT_FALSE(decode_change_marker(other));
  // Twelve bytes hold every field that is decoded, yet anything under sixteen is refused.
  EXPECT_FALSE(decode_change_marker(std::span(bytes).first(12)));
}

TEST(ChangeMarkerTest, SetUntilClearedBesideTheStructureFile) {
  MemoryEnv env;
  ChangeMarker station(env);
  EXPECT_FALSE(ChangeMarker(env).left_behind("DB.STR")) << "no file yet";
  const ChangeInFlight change{ChangeInFlight::kChange, 3, 17, 0};
  station.set("DB.STR", change);
  EXPECT_TRUE(env.file_exists("DB.CHG"));
  EXPECT_EQ(ChangeMarker(env).left_behind("DB.STR"), change);
  station.clear();
  EXPECT_FALSE(ChangeMarker(env).left_behind("DB.STR"));
  // Another database's marker is another file.
  station.set("OTHER.STR", change);
  // DB.CHG still exists here, filled with zeros by the clear above.
  EXPECT_FALSE(ChangeMarker(env).left_behind("DB.STR"));
  EXPECT_EQ(ChangeMarker(env).left_behind("OTHER.STR"), change);
}

}  // namespace
}  // namespace zq
