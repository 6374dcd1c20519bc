// The field options menu driven by keys: each choice against the bytes
// of the definition it changes (entry byte 2, properties 6 and 13), the
// menu each kind of field gets, and the choices not offered.

#include "panels/field_options_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/dialogs.h"
#include "panels/panel_test_util.h"
#include "records/auto_number.h"
#include "records/definition_editor.h"
#include "records/definition_options.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

constexpr KeyWord kEsc = Keyboard::kEscWord;
constexpr KeyWord kEnter = 0x1C0D;
constexpr KeyWord kBackspace = 0x0E08;

class FieldOptionsMenuTest : public ::testing::Test {
 protected:
  FieldOptionsMenuTest() {
    EXPECT_EQ(add_field_from_picture(panel_, "A10", 0, 0, false, national_), 1);
    EXPECT_EQ(add_field_from_picture(panel_, "D99/99/99", 0, 1, false, national_), 2);
  }

  // Plays `keys` ('\n' Enter, '\b' Backspace) on the menu of `field`, Esc
  // at the end; returns whether it reported a change.
  bool run(int field, const std::string& keys, FieldOptionsMenu* menu = nullptr) {
    for (const char c : keys) {
      if (c == '\n') {
        console().push_key(kEnter);
      } else if (c == '\b') {
        console().push_key(kBackspace);
      } else {
        console().push_text(std::string(1, c));
      }
    }
    console().push_key(kEsc);
    const bool changed = (menu != nullptr ? *menu : menu_).run(panel_, field);
    EXPECT_EQ(console().keys_left(), 0u) << keys;
    return changed;
  }
  uint8_t flags(int field) const { return panel_.field(field)->flags; }
  std::string property(int field, uint8_t tag) const {
    const std::optional<std::span<const uint8_t>> p =
        panel_.property(*panel_.field(field), tag);
    return p ? std::string(p->begin(), p->end()) : std::string("(none)");
  }
  testing::FakeConsole& console() { return console_.fake(); }

  testing::TestConsole console_;
  std::vector<int>& screens_ = console_.texts.screens;
  Dialogs dialogs_{console_.screen, console_.windows, console_.keyboard,
                   console_.messages};
  // No structure file, calculation editor or other panels.
  FieldOptionsMenu menu_{{console_.windows,
                          console_.keyboard,
                          console_.messages,
                          dialogs_,
                          nullptr,
                          {},
                          {},
                          nullptr,
                          nullptr}};
  NationalSettings national_;
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(FieldOptionsMenuTest, TimingChoicesCycleTheirBitsAndNothingElse) {
  struct Case {
    const char* keys;
    uint8_t bits;  // of entry byte 2, bits 0-3, starting from none
  };
  const Case cases[] = {
      {"4", 0x01}, {"44", 0x02}, {"444", 0x03}, {"4444", 0x00},
      {"6", 0x04}, {"66", 0x08}, {"666", 0x00}, {"46", 0x05},
  };
  for (const Case& c : cases) {
    FieldEntry e = *panel_.field(1);
    e.flags = static_cast<uint8_t>(e.flags & ~0x0F);
    panel_.put_field(e);
    const std::vector<uint8_t> before = panel_.data();
    EXPECT_TRUE(run(1, c.keys)) << c.keys;
    EXPECT_EQ(flags(1) & 0x0F, c.bits) << c.keys;
    // Only byte 2 of the entry changed.
    std::vector<uint8_t> after = panel_.data();
    ASSERT_EQ(after.size(), before.size()) << c.keys;
    size_t differing = 0;
    for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
    EXPECT_LE(differing, 1u) << c.keys;
  }
}

TEST_F(FieldOptionsMenuTest, TheDescriptionSetsProperty6AndItsFlag) {
  EXPECT_TRUE(run(1, "7Name of the item\n"));
  EXPECT_EQ(property(1, kTextProperty), "Name of the item");
  EXPECT_TRUE(flags(1) & FieldEntry::kHasProperty6);
  // Rubbed out (a blank typed clears the line, then itself): the
  // property goes, and its flag.
  EXPECT_TRUE(run(1, "7 \b\n"));
  EXPECT_EQ(property(1, kTextProperty), "(none)");
  EXPECT_FALSE(flags(1) & FieldEntry::kHasProperty6);
  // Esc on the line changes nothing.
  const std::vector<uint8_t> before = panel_.data();
  console().push_text("7abc");
  console().push_key(kEsc);
  EXPECT_FALSE(run(1, ""));
  EXPECT_EQ(panel_.data(), before);
}

TEST_F(FieldOptionsMenuTest, ADateTakesItsYearWindowAndATextHasNoChoice8) {
  EXPECT_TRUE(run(2, "850\n"));
  ASSERT_EQ(property(2, kSmallNumberProperty).size(), 1u);
  EXPECT_EQ(property(2, kSmallNumberProperty)[0], 50);
  // Out of range or not a number: nothing.
  for (const char* typed : {"8100\n", "8x\n"}) {
    const std::vector<uint8_t> before = panel_.data();
    EXPECT_FALSE(run(2, typed)) << typed;
    EXPECT_EQ(panel_.data(), before) << typed;
  }
  // A text field's menu has 8 choices (0..7): 8 is passed over.
  screens_.clear();
  const std::vector<uint8_t> before = panel_.data();
  EXPECT_FALSE(run(1, "8"));
  EXPECT_EQ(panel_.data(), before);
  EXPECT_EQ(screens_, (std::vector<int>{78, 78})) << "the menu shown again";
}

TEST_F(FieldOptionsMenuTest, ListColumnsAreTheIndexThenTheFieldsCounted) {
  ASSERT_EQ(add_index(panel_, {1}), 1);
  const size_t size_before = panel_.data().size();
  // Property 9: its data the count, the index, the fields.
  EXPECT_TRUE(run(1, "11 2 1\n"));
  EXPECT_EQ(property(1, kSearchTextProperty), std::string("\x03\x01\x02\x01", 4));
  EXPECT_EQ(panel_.data().size(), size_before + 6) << "tag, length, four bytes";
  // Shown again as typed; an unknown index or field changes nothing.
  // (A blank typed first clears the line, and the Backspace rubs it out.)
  for (const char* typed : {"1 \b2 2\n", "1 \b1 9\n", "1 \bx\n", "1 \b1\n"}) {
    const std::vector<uint8_t> before = panel_.data();
    EXPECT_FALSE(run(1, typed)) << typed;
    EXPECT_EQ(panel_.data(), before) << typed;
  }
  // Rubbed out, the property goes.
  EXPECT_TRUE(run(1, "1 \b\n"));
  EXPECT_EQ(property(1, kSearchTextProperty), "(none)");
  EXPECT_EQ(panel_.data().size(), size_before);
}

TEST_F(FieldOptionsMenuTest, AnAutomaticNumbersCounterIsTypedAsAValueOfTheField) {
  ASSERT_EQ(add_field_from_picture(panel_, "G9999", 0, 3, false, national_), 3);
  set_field_options(panel_, 3, 0, 0, FieldEntry::kAutoNumbered, 0);
  set_auto_number_counter(panel_, *panel_.field(3), decimal_parse("7"));
  // Menu 260 with 3 choices; property 8 of a 4-byte field: the number
  // in four bytes, low first, padded to eight.
  screens_.clear();
  EXPECT_TRUE(run(3, "2 \b300\n"));
  EXPECT_EQ(screens_, (std::vector<int>{260, 449, 260}));
  EXPECT_EQ(property(3, kCounterProperty), std::string("\x2c\x01\0\0\0\0\0\0", 8));
  // Esc on the line, or the same number again: nothing.
  const std::vector<uint8_t> before = panel_.data();
  console().push_text("2 \b5");
  console().push_key(kEsc);
  EXPECT_FALSE(run(3, ""));
  EXPECT_FALSE(run(3, "2 \b300\n"));
  EXPECT_EQ(panel_.data(), before);
}

// Choice 2 through a stand-in calculation editor, against the structure
// file's objects: property 3 is kind 3, then the code's and the source's
// positions, three bytes each, low byte first.
class FieldCalculationChoice : public FieldOptionsMenuTest {
 protected:
  void SetUp() override {
    storage_.files().register_file(kStructureFileNumber, "/db.str", 32);
    ASSERT_TRUE(storage_.files().open(kStructureFileNumber, kModeExclusiveReadWrite));
    write_new_structure(objects(), NewDatabaseTables{});
    ASSERT_GT(add_field_from_picture(panel_, "G99999", 0, 2, true, national_), 0);
  }
  ObjectStore& objects() { return storage_.structure_store(); }
  std::vector<uint8_t> object(uint32_t pointer) {
    const ObjectBuffer& b = objects().read(pointer);
    return {b.data().begin(), b.data().end()};
  }
  static std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
  }
  // The 7 data bytes of property 3 naming `code` and `source`.
  static std::string stored_form(uint32_t code, uint32_t source) {
    const uint8_t b[] = {3,
                         static_cast<uint8_t>(code),
                         static_cast<uint8_t>(code >> 8),
                         static_cast<uint8_t>(code >> 16),
                         static_cast<uint8_t>(source),
                         static_cast<uint8_t>(source >> 8),
                         static_cast<uint8_t>(source >> 16)};
    return std::string(std::begin(b), std::end(b));
  }
  uint32_t pointer_at(int field, size_t at, uint8_t tag = kCalculationProperty) {
    const std::string p = property(field, tag);
    return static_cast<uint8_t>(p[at]) | static_cast<uint8_t>(p[at + 1]) << 8 |
           static_cast<uint8_t>(p[at + 2]) << 16;
  }

  MemoryEnv env_;
  RecordingNotices notices_;
  Storage storage_{env_, notices_};
  // What the editor gives back next (nothing: left unsaved), and what it
  // was opened on.
  std::optional<FieldOptionsMenu::Written> next_;
  std::vector<std::vector<uint8_t>> opened_on_;
  std::vector<uint32_t> released_;
  FieldOptionsMenu writing_menu_{
      {console_.windows, console_.keyboard, console_.messages, dialogs_, &objects(),
       [this](int panel, std::span<const uint8_t> source) {
         EXPECT_EQ(panel, 1);
         opened_on_.emplace_back(source.begin(), source.end());
         return next_;
       },
       [this](uint32_t pointer) { released_.push_back(pointer); }, nullptr, nullptr}};

  bool play(int field, const std::string& keys) {
    return run(field, keys, &writing_menu_);
  }
  bool choose_2(int field) {
    console().push_text("2");
    console().push_key(kEsc);
    return writing_menu_.run(panel_, field);
  }
};

TEST_F(FieldCalculationChoice, TheWrittenCalculationIsStoredReplacedAndEmptied) {
  const std::vector<uint8_t> fields_before = panel_.data();
  next_ = FieldOptionsMenu::Written{bytes("\x03{1}*2"),
                                    std::vector<uint8_t>{0x22, 0x01, 0x00}};
  ASSERT_TRUE(choose_2(3));
  const uint32_t code = pointer_at(3, 1), source = pointer_at(3, 4);
  EXPECT_EQ(property(3, kCalculationProperty), stored_form(code, source));
  EXPECT_EQ(object(code), (std::vector<uint8_t>{0x22, 0x01, 0x00}));
  EXPECT_EQ(object(source), bytes("\x03{1}*2"));
  EXPECT_EQ(panel_.data().size(), fields_before.size() + 9) << "tag, length, 7 bytes";
  EXPECT_EQ(opened_on_.back(), std::vector<uint8_t>{}) << "a new calculation";

  // Written again: the editor opens on the stored source, and the old
  // objects are let go once the new ones are named.
  next_ =
      FieldOptionsMenu::Written{bytes("\x03{1}*3"), std::vector<uint8_t>{0x23, 0x00}};
  ASSERT_TRUE(choose_2(3));
  EXPECT_EQ(opened_on_.back(), bytes("\x03{1}*2"));
  EXPECT_EQ(released_, (std::vector<uint32_t>{code, source}));
  EXPECT_EQ(object(pointer_at(3, 1)), (std::vector<uint8_t>{0x23, 0x00}));

  // Left unsaved, or saved unchanged: nothing changes.
  for (const std::optional<FieldOptionsMenu::Written>& w :
       {std::optional<FieldOptionsMenu::Written>{},
        std::optional<FieldOptionsMenu::Written>{{bytes("\x03{1}*3"), {}}}}) {
    const std::vector<uint8_t> before = panel_.data();
    next_ = w;
    EXPECT_FALSE(choose_2(3));
    EXPECT_EQ(panel_.data(), before);
  }
  EXPECT_EQ(released_.size(), 2u);

  // Emptied: property 3 goes and the definition is as it was.
  next_ = FieldOptionsMenu::Written{};
  ASSERT_TRUE(choose_2(3));
  EXPECT_EQ(property(3, kCalculationProperty), "(none)");
  EXPECT_EQ(panel_.data(), fields_before);
  EXPECT_EQ(released_.size(), 4u);
}

TEST_F(FieldCalculationChoice, ACalculationTooBigForTheDescriptorChangesNothing) {
  // Property 6 fills the descriptor nearly to its 255 bytes.
  set_field_note(panel_, 1, std::string(78, 'n'));
  ASSERT_TRUE(
      panel_.set_property(1, kSearchTextProperty, std::vector<uint8_t>(150, 'x')));
  const std::vector<uint8_t> before = panel_.data();
  next_ =
      FieldOptionsMenu::Written{bytes("\x03{1}*2"), std::vector<uint8_t>{0x22, 0x00}};
  EXPECT_FALSE(choose_2(1));
  EXPECT_EQ(panel_.data(), before);
  EXPECT_TRUE(released_.empty());
}

TEST_F(FieldCalculationChoice,
       AConstantInitialValueIsACountedTextAskedBeforeACalculation) {
  EXPECT_TRUE(play(1, "3Boxes\n"));
  std::string p = property(1, kCalculationProperty);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], 1) << "kind 1, a constant";
  EXPECT_EQ(object(pointer_at(1, 1)), bytes("\x05"
                                            "Boxes"));

  // A calculation is replaced only when the user says so.
  next_ = FieldOptionsMenu::Written{bytes("\x03{1}"), std::vector<uint8_t>{0x22, 0x00}};
  ASSERT_TRUE(choose_2(1));
  released_.clear();
  const std::vector<uint8_t> with_calculation = panel_.data();
  EXPECT_FALSE(play(1, "3n"));
  EXPECT_EQ(panel_.data(), with_calculation);
  screens_.clear();
  EXPECT_TRUE(play(1, "3yCrates\n"));
  EXPECT_EQ(screens_, (std::vector<int>{78, 441, 440, 78}));
  EXPECT_EQ(property(1, kCalculationProperty)[0], 1);
  EXPECT_EQ(object(pointer_at(1, 1)), bytes("\x06"
                                            "Crates"));
  EXPECT_EQ(released_.size(), 2u) << "the calculation's code and source";

  // Rubbed out, the constant goes.
  EXPECT_TRUE(play(1, "3 \b\n"));
  EXPECT_EQ(property(1, kCalculationProperty), "(none)");
}

TEST_F(FieldCalculationChoice, ARangeHoldsBothBoundsInTheFieldsOwnForm) {
  // A text field: blank-padded to its ten bytes, low then high.
  EXPECT_TRUE(play(1, "51A\nM\n"));
  std::string p = property(1, kValidationProperty);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], 2) << "kind 2, a range";
  EXPECT_EQ(object(pointer_at(1, 1, kValidationProperty)),
            bytes("A         M         "));
  EXPECT_EQ(panel_.field(1)->flags & 0x0C, 0) << "the check timing is choice 6's";

  // A bound that is no value of the field: screen 446, nothing changed.
  const std::vector<uint8_t> before = panel_.data();
  screens_.clear();
  EXPECT_FALSE(play(1, "51Longer than ten\n "));
  EXPECT_EQ(panel_.data(), before);
  EXPECT_EQ(screens_, (std::vector<int>{78, 442, 443, 446, 78}));

  // A condition is kept unless the user lets the range replace it.
  next_ = FieldOptionsMenu::Written{bytes("\x03{1}"), std::vector<uint8_t>{0x22, 0x00}};
  EXPECT_TRUE(play(1, "52"));
  EXPECT_EQ(property(1, kValidationProperty)[0], 3) << "kind 3, a condition";
  const std::vector<uint8_t> with_condition = panel_.data();
  EXPECT_FALSE(play(1, "51n"));
  EXPECT_EQ(panel_.data(), with_condition);
  EXPECT_TRUE(play(1, "51yB\nC\n"));
  EXPECT_EQ(object(pointer_at(1, 1, kValidationProperty)),
            bytes("B         C         "));
}

}  // namespace
}  // namespace zq
