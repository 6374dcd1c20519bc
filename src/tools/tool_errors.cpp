/*
 * Puts a numbered error into one line of text for a person to read. The number always appears,
 * followed by words from a fixed table if it is listed there and by the error's notice if it has
 * one.
 */
#include "tools/tool_errors.h"

#include "platform/cp437.h"

namespace zq {
namespace {

struct ErrorWords {
  int number;
  const char* words;
};

// The errors that reading a database can raise; the program shows only
// their numbers.
constexpr ErrorWords kErrorWords[] = {
    {51, "an index tree ends where it must not"},
    {101, "too many memory chunks"},
    {102, "a memory chunk that is not in use"},
    {103, "a memory chunk out of range"},
    {104, "not enough memory"},
    {105, "the memory table is damaged"},
    {110, "no free block buffer"},
    {111, "access denied"},
    {113, "a write failed"},
    {114, "a read failed"},
    {120, "the structure file would be written empty"},
    {121, "a file ends before the block it should hold"},
    {154, "an object pointer of 0"},
    {171, "an integer field of an impossible size"},
    {183, "a picture that cannot be used"},
    {184, "an index without a root block"},
    {187, "a panel that does not exist or cannot be used"},
    {556, "a damaged index entry"},
    {557, "an index position that no longer exists"},
    {558, "an index entry added twice"},
};

}  // namespace

std::string error_in_words(const ErrorAbort& error) {
  std::string text = "error " + std::to_string(error.number());
  // An unlisted number adds nothing, so 999 without a notice gives just "error 999". The loop does
  // not stop at a match, so numbers in the table must stay unique or both phrases would be
  // appended.
  for (const ErrorWords& w : kErrorWords) {
    if (w.number == error.number()) text += std::string(" (") + w.words + ")";
  }
  if (!error.notice().empty()) {
    const std::string& n = error.notice();
    // The notice holds code page 437 bytes, so it is converted before it joins the UTF-8 text.
    text +=
        ": " + cp437_to_utf8({reinterpret_cast<const uint8_t*>(n.data()), n.size()});
  }
  return text;
}

}  // namespace zq
