// What the help viewer (F3) shows: the help topic the program keeps as it
// goes, and the field being entered.
//
// Showing a screen makes its number the topic; entering a field makes it 1
// and records the field's own help text and the kind of its picture; a
// list sets its own topic. 0 means that no help is available.

#ifndef ZQ_CONSOLE_HELP_TOPIC_H_
#define ZQ_CONSOLE_HELP_TOPIC_H_

#include <cstdint>

namespace zq {

struct HelpTopic {
  static constexpr int kNone = 0;
  static constexpr int kField = 1;

  int topic = kNone;
  // The structure-file position of the entered field's help text; 0 none.
  uint32_t field_help_text = 0;
  // The kind of the entered field's picture (1 text .. 5 edited number).
  int field_picture_kind = 0;

  void enter_field(uint32_t help_text, int picture_kind) {
    topic = kField;
    field_help_text = help_text;
    field_picture_kind = picture_kind;
  }
};

}  // namespace zq

#endif  // ZQ_CONSOLE_HELP_TOPIC_H_
