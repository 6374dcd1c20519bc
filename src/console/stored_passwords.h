// The database passwords as the structure file keeps them (root 5).
//
// Root 5 is an array object (28 bytes when this program creates it):
//
//   element  object
//   1        the master password: one password in the stored form
//   2        the data password: the same
//   3        231 bytes; bytes 0..76 level field 1, 77..153 level field 2,
//            each beginning with the stored form (a count byte of 0: no
//            password); the rest is kept as found
//
// An element of 0 (or a deleted entry) means that password is not set.
//
// Stored form of one password:
//
//   offset  width   meaning
//   0       1       n, the count of bytes that follow (0..20, even)
//   1       n       one 16-bit little-endian code per key typed (at most
//                   10 keys): character x scan code, or the scan code
//                   alone for a key without a character
//
// The form is kept because existing databases rely on it. It is a
// scrambling, not a cipher: it keeps the casual user out, not someone
// who has the files and a little patience.

#ifndef ZQ_CONSOLE_STORED_PASSWORDS_H_
#define ZQ_CONSOLE_STORED_PASSWORDS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/object_store.h"

namespace zq {

// Overwrites `bytes` with zeros in a way the compiler may not drop, for
// what a user typed as a password.
void secure_clear(std::span<uint8_t> bytes);

// The code a key adds to a password.
constexpr uint16_t password_key_code(uint8_t character, uint8_t scan) {
  return character != 0 ? static_cast<uint16_t>(character * scan) : scan;
}

// One password in the stored form; the bytes are cleared when it goes.
class StoredPassword {
 public:
  static constexpr int kMaxKeys = 10;
  static constexpr int kStoredBytes = 1 + 2 * kMaxKeys;

  StoredPassword() = default;
  StoredPassword(const StoredPassword& other) = default;
  StoredPassword& operator=(const StoredPassword& other) = default;
  ~StoredPassword() { clear(); }

  // Adds one key's code; false (and nothing added) once ten keys are in.
  bool add_key(uint16_t code);
  void clear() { secure_clear(bytes_); }

  int keys() const { return bytes_[0] / 2; }
  bool empty() const { return bytes_[0] == 0; }
  // The count byte and the codes, as stored.
  std::span<const uint8_t> stored() const {
    return std::span<const uint8_t>(bytes_).first(1 + bytes_[0]);
  }
  // Equal counts and equal bytes.
  bool operator==(const StoredPassword& other) const;

  // The stored form at the start of `bytes`; nullopt when its count is
  // odd, above 20 or runs past the end.
  static std::optional<StoredPassword> decode(std::span<const uint8_t> bytes);

 private:
  std::array<uint8_t, kStoredBytes> bytes_{};
};

// Everything root 5 holds, decoded and checked.
struct DatabasePasswordSet {
  static constexpr int kRoot = 5;
  static constexpr int kMasterElement = 1;
  static constexpr int kDataElement = 2;
  static constexpr int kLevelElement = 3;
  static constexpr int kArrayBytes = 28;
  static constexpr int kLevelObjectBytes = 231;
  static constexpr int kLevelFieldBytes = 77;
  static constexpr int kLevelFields = 2;

  std::optional<StoredPassword> master;
  std::optional<StoredPassword> data;
  // Level fields 1 and 2; an empty field holds no password.
  std::array<std::optional<StoredPassword>, kLevelFields> levels;
};

// Reads root 5 of `structure`. A damaged root (an object too short, a
// count that does not fit) is described in `damage` and gives nullopt;
// a structure file without root 5 gives an empty set.
std::optional<DatabasePasswordSet> read_password_set(ObjectStore& structure,
                                                     std::string& damage);

// Writes `password` as element `element` of root 5 (creating the array
// of 28 zero bytes when there is none), or clears the element when it is
// nullopt; the old object is freed.
void write_password(ObjectStore& structure, int element,
                    const std::optional<StoredPassword>& password);

// Puts `password` into level field `field` (1 or 2) of element 3,
// creating the 231-byte object when there is none.
void write_level_password(ObjectStore& structure, int field,
                          const StoredPassword& password);

}  // namespace zq

#endif  // ZQ_CONSOLE_STORED_PASSWORDS_H_
