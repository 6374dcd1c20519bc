/*
 * Reads and writes the passwords that hang off root 5 of the structure file, and keeps each in its
 * counted byte form. Reading goes from the root to the array, from its elements to objects, and
 * through StoredPassword::decode; the first damage found ends it. Writing creates the array when
 * needed and then replaces either a whole object or one field inside the shared level object.
 * Working copies of level data are cleared after use.
 */
#include "console/stored_passwords.h"

#include <algorithm>

namespace zq {
namespace {

// A pointer in an array element that names no object: 0, or a deleted
// entry.
bool names_nothing(uint32_t pointer) { return ObjectStore::is_free_element(pointer); }

// The data of the object `pointer` names, or nullopt when it names none.
std::optional<std::vector<uint8_t>> object_data(ObjectStore& structure,
                                                uint32_t pointer) {
  const ObjectBuffer& b = structure.read(pointer);
  if (b.is_placeholder()) return std::nullopt;
  // Returns a copy, so the result does not depend on the store's buffer during later reads.
  return std::vector<uint8_t>(b.data().begin(), b.data().end());
}

}  // namespace

void secure_clear(std::span<uint8_t> bytes) {
  // Writes through a volatile pointer are kept even when the bytes are
  // never read again.
  volatile uint8_t* p = bytes.data();
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

bool StoredPassword::add_key(uint16_t code) {
  if (keys() >= kMaxKeys) return false;
  // The count byte doubles as the write index: with 18 code bytes present the tenth key goes to
  // offsets 19 and 20, the last two of the 21.
  const size_t at = 1 + bytes_[0];
  bytes_[at] = static_cast<uint8_t>(code & 0xFF);
  bytes_[at + 1] = static_cast<uint8_t>(code >> 8);
  bytes_[0] = static_cast<uint8_t>(bytes_[0] + 2);
  return true;
}

bool StoredPassword::operator==(const StoredPassword& other) const {
  const std::span<const uint8_t> a = stored(), b = other.stored();
  // The four-iterator form of std::equal also compares lengths, so a password never equals a
  // longer one that begins with it.
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::optional<StoredPassword> StoredPassword::decode(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const uint8_t n = bytes[0];
  // The limit of 20 must hold before the copy below, as bytes_ has room for the count and 20
  // bytes. Bytes after the counted ones are allowed, since a level field is longer than its
  // password.
  if (n % 2 != 0 || n > kStoredBytes - 1 || bytes.size() < size_t{1} + n)
    return std::nullopt;
  StoredPassword p;
  std::copy_n(bytes.begin(), 1 + n, p.bytes_.begin());
  return p;
}

std::optional<DatabasePasswordSet> read_password_set(ObjectStore& structure,
                                                     std::string& damage) {
  using Set = DatabasePasswordSet;
  Set set;
  const uint32_t root = structure.root_get(Set::kRoot);
  if (root == 0) return set;
  const std::optional<std::vector<uint8_t>> array = object_data(structure, root);
  if (!array || array->size() < 3 * Set::kLevelElement) {
    damage = "root 5: the password array is missing or shorter than three elements";
    return std::nullopt;
  }
  // Elements 1 and 2 each name an object holding one password, so one loop serves both; the
  // element number picks the member to fill.
  for (const int element : {Set::kMasterElement, Set::kDataElement}) {
    const uint32_t pointer = structure.array_get(element, Set::kRoot);
    if (names_nothing(pointer)) continue;
    const std::optional<std::vector<uint8_t>> data = object_data(structure, pointer);
    std::optional<StoredPassword> p =
        data ? StoredPassword::decode(*data) : std::nullopt;
    if (!p) {
      damage = "root 5, element " + std::to_string(element) +
               ": the password object is missing or its count does not fit";
      return std::nullopt;
    }
    // A stored password without keys guards nothing: no password.
    if (!p->empty()) (element == Set::kMasterElement ? set.master : set.data) = *p;
  }
  const uint32_t levels = structure.array_get(Set::kLevelElement, Set::kRoot);
  if (!names_nothing(levels)) {
    const std::optional<std::vector<uint8_t>> data = object_data(structure, levels);
    // Two fields of 77 bytes, 154 in all, are enough for reading, although a new object is created
    // with 231.
    if (!data || data->size() < size_t{Set::kLevelFields} * Set::kLevelFieldBytes) {
      damage = "root 5, element 3: the level passwords object is missing or short";
      return std::nullopt;
    }
    for (int f = 0; f < Set::kLevelFields; ++f) {
      // Decoding sees one field only, so a count in field 1 cannot reach into field 2.
      const std::span<const uint8_t> field = std::span<const uint8_t>(*data).subspan(
          size_t{Set::kLevelFieldBytes} * f, Set::kLevelFieldBytes);
      std::optional<StoredPassword> p = StoredPassword::decode(field);
      if (!p) {
        damage = "root 5, element 3: the count of level password " +
                 std::to_string(f + 1) + " does not fit";
        return std::nullopt;
      }
      if (!p->empty()) set.levels[static_cast<size_t>(f)] = *p;
    }
  }
  return set;
}

namespace {

void ensure_array(ObjectStore& structure) {
  if (structure.root_get(DatabasePasswordSet::kRoot) != 0) return;
  const std::vector<uint8_t> zeros(DatabasePasswordSet::kArrayBytes, 0);
  structure.root_set(structure.store(zeros), DatabasePasswordSet::kRoot);
}

}  // namespace

// The order matters: the old pointer is fetched before it is overwritten, and the old object is
// freed only after the element names the new one or 0. The element thus never points to a freed
// object.
void write_password(ObjectStore& structure, int element,
                    const std::optional<StoredPassword>& password) {
  ensure_array(structure);
  const uint32_t old = structure.array_get(element, DatabasePasswordSet::kRoot);
  uint32_t now = 0;
  // An empty password is treated like nullopt, so no object is stored for it. Two keys make an
  // object of five bytes.
  if (password && !password->empty()) now = structure.store(password->stored());
  structure.array_set(now, element, DatabasePasswordSet::kRoot);
  if (!ObjectStore::is_free_element(old)) structure.free(old);
}

void write_level_password(ObjectStore& structure, int field,
                          const StoredPassword& password) {
  using Set = DatabasePasswordSet;
  ensure_array(structure);
  // Starts as zeros, which decode as two empty fields; bytes of an existing object are then laid
  // over them.
  std::vector<uint8_t> data(Set::kLevelObjectBytes, 0);
  uint32_t pointer = structure.array_get(Set::kLevelElement, Set::kRoot);
  if (ObjectStore::is_free_element(pointer)) {
    // The zeroed object is stored and linked first, so the write at the end has a pointer to work
    // on in both cases.
    pointer = structure.store(data);
    structure.array_set(pointer, Set::kLevelElement, Set::kRoot);
  } else if (std::optional<std::vector<uint8_t>> old =
                 object_data(structure, pointer)) {
    // Keeps the other level field and the bytes after both fields, up to 231 bytes.
    std::copy_n(old->begin(), std::min(old->size(), data.size()), data.begin());
    secure_clear(*old);
  }
  const size_t at = size_t{Set::kLevelFieldBytes} * static_cast<size_t>(field - 1);
  // The whole field is zeroed before the copy, so a shorter password leaves no codes of a longer
  // one behind it. Field 2 covers bytes 77 to 153.
  std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(at), Set::kLevelFieldBytes, 0);
  const std::span<const uint8_t> stored = password.stored();
  std::copy(stored.begin(), stored.end(),
            data.begin() + static_cast<std::ptrdiff_t>(at));
  // Only the two fields are written back: an object of another size keeps
  // its length and whatever lies after them.
  const uint16_t size = structure.object_size(pointer);
  // The length is the smaller of the object's size and 231: a 200-byte object gets 200 bytes, a
  // 300-byte one its first 231.
  structure.write(
      std::span<const uint8_t>(data).first(std::min<size_t>(size, data.size())),
      pointer);
  secure_clear(data);
}

}  // namespace zq
