/*
 * Checks key translation, the wait for keys, the cancel questions and the dialogs built on them,
 * all against a fake console. A test either hands key words straight to translate_key or queues
 * them first and then makes the call that reads them. The queue must hold a key that ends the
 * call, because wait_key does not return before one arrives. The number of keys left afterwards
 * shows what a call consumed.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include "console/dialogs.h"
#include "platform/posix_env.h"
#include "testing/fake_console.h"

namespace zq {
namespace {

// Members are built in the order they are declared, and the later ones are handed the earlier
// ones, so a new member has to come after everything it is given.
class KeyboardTest : public ::testing::Test {
 protected:
  PosixEnv posix_;
  testing::ConsoleEnv env_{posix_};
  BreakCheck break_check_{env_.break_flag()};
  Screen screen_{env_.console()};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, env_.console()};
  Windows windows_{screen_, output_, status_};
  Keyboard keyboard_{env_.console(), screen_, status_, output_, break_check_};
  ScreenText text_{screen_};
  Messages messages_{screen_, windows_, keyboard_, text_};
  Dialogs dialogs_{screen_, windows_, keyboard_, messages_};
};

// A key word has the scan code in its high byte and the ASCII code in its low byte: 0x0E08 is scan
// code 14 with ASCII 8.
struct CommandCase {
  KeyWord word;
  uint16_t command;
};

// Every key of the delivered command-code table.
constexpr CommandCase kCommandTable[] = {
    {0x3B00, 1},  {0x5400, 52}, {0x6800, 52}, {0x3C00, 2},  {0x5500, 2},  {0x6900, 36},
    {0x5600, 3},  {0x6A00, 8},  {0x3E00, 9},  {0x5700, 59}, {0x6B00, 8},  {0x3F00, 26},
    {0x5800, 6},  {0x6C00, 6},  {0x4000, 5},  {0x5900, 8},  {0x6D00, 255}, {0x4100, 10},
    {0x5A00, 56}, {0x6E00, 56}, {0x4200, 25}, {0x5B00, 51}, {0x6F00, 51}, {0x4300, 10},
    {0x5C00, 57}, {0x7000, 255}, {0x4400, 10}, {0x5D00, 53}, {0x7100, 53}, {0x5F00, 37},
    {0x6000, 57}, {0x6100, 8},  {0x6200, 54}, {0x6300, 255}, {0x6400, 8},  {0x6500, 51},
    {0x6600, 60}, {0x6700, 53}, {0x4700, 24}, {0x4800, 25}, {0x4900, 29}, {0x4B00, 14},
    {0x4D00, 15}, {0x4F00, 20}, {0x5000, 26}, {0x5100, 30}, {0x5200, 19}, {0x5300, 18},
    {0x7200, 56}, {0x7300, 22}, {0x7400, 23}, {0x7500, 21}, {0x7600, 21}, {0x7700, 28},
    {0x8400, 255}, {0x7800, 34}, {0x7900, 36}, {0x7A00, 38}, {0x7B00, 32}, {0x7C00, 255},
    {0x7D00, 255}, {0x7E00, 1},  {0x7F00, 25}, {0x8000, 10}, {0x8100, 10}, {0x8200, 255},
    {0x8300, 10}, {0x0F00, 17}, {0x0E08, 11}, {0x0F09, 16}, {0x1C0D, 13}, {0x1C0A, 13},
    {0x011B, 12}, {0x0E7F, 27},
    // Shifted keypad keys with Num Lock off.
    {0x4737, 37}, {0x4838, 38}, {0x4939, 39}, {0x4A2D, 17}, {0x4B34, 34}, {0x4C35, 255},
    {0x4D36, 36}, {0x4E2B, 16}, {0x4F31, 31}, {0x5032, 32}, {0x5133, 33}, {0x5230, 19},
    {0x532E, 18},
    // Beyond the table.
    {0x8D00, 255}, {0x8500, 255},
};

TEST_F(KeyboardTest, TranslatesEveryKeyOfTheCommandTable) {
  // The shifted keypad rows depend on this: with Num Lock on, 0x4737 would give the character '7'
  // and not command 37.
  env_.fake().set_flags(0);  // Num Lock off
  for (const CommandCase& c : kCommandTable) {
    Key key = keyboard_.translate_key(c.word);
    EXPECT_TRUE(key.is_command) << std::hex << c.word;
    EXPECT_EQ(key.code, c.command) << std::hex << c.word;
  }
}

// The flags are the shift state while the key is translated; they matter for the keypad rows,
// where Num Lock chooses between a digit and a command.
struct CharCase {
  KeyWord word;
  uint8_t flags;
  uint8_t character;
};

// The cases cover each way to a character: the Ctrl-letter and Alt-letter tables, the bare scan
// code, and the ASCII code itself. Alt+Q has scan code 16 and so index 0, giving 224; scan code 51
// gives index 35, one past the table, and so 0.
TEST_F(KeyboardTest, CharactersFromLettersCtrlAltAndTheKeypad) {
  const CharCase cases[] = {
      {0x2308, kNumLockFlag, 161},  // Ctrl+H, unlike Backspace
      {0x1E01, kNumLockFlag, 168},  // Ctrl+A
      {0x2C1A, kNumLockFlag, 141},  // Ctrl+Z
      {0x4838, kNumLockFlag, '8'},  // keypad 8 with Num Lock on
      {0x1000, 0, 224},             // Alt+Q
      {0x1900, 0, 233},             // Alt+P
      {0x1E00, 0, 234},             // Alt+A
      {0x2600, 0, 242},             // Alt+L
      {0x2700, 0, 0},               // Alt+;
      {0x2C00, 0, 243},             // Alt+Z
      {0x3200, 0, 253},             // Alt+M
      {0x3300, 0, 0},               // Alt+, lies past the table
      {0x0082, 0, 0x82},            // typed with Alt and the keypad
      {0x0C2D, 0, '-'},             // the minus key
      {0x0E00, 0, 14},              // Alt+Backspace: the scan code
      {0x1E61, 0, 'a'},
  };
  for (const CharCase& c : cases) {
    env_.fake().set_flags(c.flags);
    Key key = keyboard_.translate_key(c.word);
    EXPECT_FALSE(key.is_command) << std::hex << c.word;
    EXPECT_EQ(key.code, c.character) << std::hex << c.word;
  }
}

TEST_F(KeyboardTest, SettingsAndFlagsOfTranslation) {
  keyboard_.keypad_paging = true;
  // Without paging this key would give 17 from the keypad table.
  EXPECT_EQ(keyboard_.translate_key(0x4A2D), Key::command(29));
  EXPECT_EQ(keyboard_.translate_key(0x4E2B), Key::command(30));
  // Upper-casing applies to characters only, so the F7 word translated below still gives command
  // 10.
  keyboard_.upper_case_input = true;
  EXPECT_EQ(keyboard_.translate_key(0x1E61), Key::character('A'));
  EXPECT_EQ(keyboard_.translate_key(0x4100), Key::command(10)) << "commands stay";
  EXPECT_TRUE(keyboard_.exit_key_seen());
  EXPECT_EQ(keyboard_.last_scan(), 0x41);
  // F9 has scan code 67. It gives command 10 as F7 does, but only scan codes 65 and 131 set the
  // flag, and each translation clears it first.
  keyboard_.translate_key(0x4300);
  EXPECT_FALSE(keyboard_.exit_key_seen()) << "F9 is Exit but not the exit key";
  keyboard_.translate_key(0x8300);
  EXPECT_TRUE(keyboard_.exit_key_seen());
}

// One read_key call works through all three keys: the first two run functions 23 and 11 in the
// order typed, and only the letter is returned and recorded.
TEST_F(KeyboardTest, HotKeysNeverReachTheCaller) {
  struct Recorder : HotKeys {
    std::vector<int> runs;
    void run_hot_key(int f) override { runs.push_back(f); }
  } recorder;
  keyboard_.set_hot_keys(&recorder);
  env_.fake().push_key(0x3D00);  // F3
  env_.fake().push_key(0x5E00);  // Ctrl+F1
  env_.fake().push_key(0x1E61);
  EXPECT_EQ(keyboard_.read_key(), Key::character('a'));
  EXPECT_EQ(recorder.runs, (std::vector<int>{23, 11}));
  EXPECT_EQ(keyboard_.key_history()[0], 'a');
}

// The order of the steps matters, because poll_cancel looks only at the first waiting key and its
// answer also depends on the last key recorded.
TEST_F(KeyboardTest, PollCancelAndTypeAhead) {
  env_.fake().push_key(0x1E61);
  EXPECT_FALSE(keyboard_.poll_cancel());
  EXPECT_EQ(env_.fake().keys_left(), 0u) << "the letter was discarded";
  keyboard_.keep_type_ahead = true;
  env_.fake().push_key(0x1E61);
  EXPECT_FALSE(keyboard_.poll_cancel());
  EXPECT_EQ(env_.fake().keys_left(), 1u) << "kept for later";
  // The kept letter is removed directly from the fake console; left in front, it would hide the
  // Esc pushed next.
  env_.fake().take_key();
  env_.fake().push_key(0x011B);
  EXPECT_TRUE(keyboard_.poll_cancel());
  EXPECT_TRUE(keyboard_.last_key_was_cancel());
  // The queue is empty by now; the answer comes from the Esc code, 12, at the front of the
  // history.
  EXPECT_TRUE(keyboard_.poll_cancel()) << "stays until another key is read";
}

TEST_F(KeyboardTest, CharactersTypedAheadAreTakenUpToACommand) {
  EXPECT_FALSE(keyboard_.take_waiting_character()) << "nothing typed";
  for (KeyWord word :
       {KeyWord{0x1E61}, KeyWord{0x3062}, KeyWord{0x1C0D}, KeyWord{0x2E63}}) {
    env_.fake().push_key(word);
  }
  std::string taken;
  // The loop ends at Enter, which is a command. The 'c' behind it is a character but is not
  // reached.
  while (std::optional<Key> key = keyboard_.take_waiting_character()) {
    taken += static_cast<char>(key->code);
  }
  EXPECT_EQ(taken, "ab");
  EXPECT_EQ(env_.fake().keys_left(), 2u) << "Enter and what follows it wait";
  // Enter was only peeked at by the loop, so read_key still finds it.
  EXPECT_EQ(keyboard_.read_key().code, 13);
}

TEST_F(KeyboardTest, ACancelBehindOtherKeysIsFound) {
  EXPECT_FALSE(keyboard_.take_cancel());
  env_.fake().push_key(0x1E61);
  // No cancel is found, yet the letter is gone: take_cancel empties the queue while it searches.
  EXPECT_FALSE(keyboard_.take_cancel());
  EXPECT_EQ(env_.fake().keys_left(), 0u) << "a stray key is dropped";
  for (KeyWord word : {KeyWord{0x1E61}, KeyWord{0x3062}, KeyWord{0x011B}, KeyWord{0x2E63}}) {
    env_.fake().push_key(word);
  }
  // Three keys are removed, the two letters and the Esc, so only the 'c' stays.
  EXPECT_TRUE(keyboard_.take_cancel()) << "Esc behind two letters";
  EXPECT_EQ(env_.fake().keys_left(), 1u) << "what follows it stays";
}

TEST_F(KeyboardTest, MenuDigitsAndAnswers) {
  EXPECT_EQ(menu_key_to_digit(Key::command(kCmdEscape)), '0');
  EXPECT_EQ(menu_key_to_digit(Key::command(kCmdExit)), '0');
  EXPECT_EQ(menu_key_to_digit(Key::command(kCmdUp)), 255);
  EXPECT_EQ(menu_key_to_digit(Key::character(' ')), '0');
  EXPECT_EQ(menu_key_to_digit(Key::character('7')), '7');

  env_.fake().push_text("xy");  // 'x' is ignored, lower-case 'y' answers yes
  EXPECT_TRUE(dialogs_.ask_yes_no(12));
  env_.fake().push_key(0x0F00);  // Shift+Tab: no
  EXPECT_FALSE(dialogs_.ask_yes_no(12));
  // With base 3 the digits 0 to 2 are accepted: '9' and 'a' are passed over and '2' answers.
  env_.fake().push_text("9a2");
  EXPECT_EQ(dialogs_.ask_digit(276, 3), 2);
  // Esc counts as '0', so a cancelled menu cannot be told from the answer 0.
  env_.fake().push_key(0x011B);
  EXPECT_EQ(dialogs_.ask_digit(276, 3), 0);
  // Above base 10 the letters carry on the digits, so 'b' is 11.
  env_.fake().push_text("b");
  EXPECT_EQ(dialogs_.ask_digit(276, 16), 11);
}

TEST_F(KeyboardTest, EditLineReportsOnlyChangedText) {
  // The field starts at the write position, so each edit below sets it again first.
  screen_.set_position(9, 5);
  env_.fake().push_key(0x1C0D);  // Enter without typing
  EXPECT_FALSE(dialogs_.edit_line_with(std::string_view("keep")));
  screen_.set_position(9, 5);
  env_.fake().push_text("x");
  env_.fake().push_key(0x011B);  // Esc after typing
  // The first character typed replaces the old text, which is why the result is "x" and not "xld".
  // Esc does not undo it: changed text is returned whichever key ends the editing.
  EXPECT_EQ(dialogs_.edit_line_with(std::string_view("old")), "x");
  EXPECT_EQ(screen_.cell(9, 5).attr, screen_.attributes().normal);
  // From column 70 to column 78 the field is 9 wide. End comes first and keeps "ab"; seven of the
  // eleven digits then fit, and the last four are refused.
  screen_.set_position(9, 70);
  env_.fake().push_key(0x4F00);  // End, then type past the field's end
  env_.fake().push_text("12345678901");
  env_.fake().push_key(0x1C0D);
  EXPECT_EQ(dialogs_.edit_line_with(std::string_view("ab")), "ab1234567");
}

}  // namespace
}  // namespace zq
