/*
 * Finds, checks, creates, saves and deletes panel definitions through a list in the structure file
 * whose elements point to them. select keeps one current panel and fetches it through the panel
 * cache, while definition reads the structure file directly; both pass the bytes through
 * refuse_unusable before handing them out. Operations that change the list or a definition clear
 * the cache afterwards and keep the current panel in step. Failures leave through error_abort, and
 * the code after such a call relies on its not returning.
 */
#include "records/panel_store.h"

#include <algorithm>

#include "records/definition_damage.h"
#include "platform/control.h"
#include "platform/dos_path.h"

namespace zq {
namespace {

// Lookup, creation and deletion share this test, so they agree on which list elements count as
// free.
bool in_use(uint32_t element) { return !ObjectStore::is_free_element(element); }

}  // namespace

std::vector<uint8_t> PanelStore::object(uint32_t pointer) {
  if (pointer == 0) return {};
  const ObjectBuffer& b = structure().read(pointer);
  if (b.is_placeholder()) return {};
  return {b.data().begin(), b.data().end()};
}

std::string PanelStore::counted_text(uint32_t pointer) {
  const std::vector<uint8_t> data = object(pointer);
  if (data.empty()) return {};
  // The count byte is limited to the bytes really present: a count of 9 in a 5-byte object gives 4
  // characters.
  const size_t n = std::min<size_t>(data[0], data.size() - 1);
  return std::string(data.begin() + 1, data.begin() + 1 + static_cast<long>(n));
}

void PanelStore::free_object(uint32_t pointer) {
  // Besides 0, a pointer with 255 in its high byte is passed over, since that pattern marks a
  // deleted element and not an object.
  if (pointer != 0 && (pointer >> 16) != 0xFF) structure().free(pointer);
}

// The returned reference points into current_, so a later select, save, remove or forget can
// change or end it.
const PanelDefinition& PanelStore::select(int number) {
  if (const uint64_t seen = storage_.locks().changes_seen(); seen != loaded_at_changes_) {
    loaded_at_changes_ = seen;
    // The number is taken before forget(), after which current_number() would return 0.
    const int current = current_number();
    forget();
    storage_.panels().clear(current);
  }
  if (current_ && current_->number() == number) return *current_;
  const uint16_t chunk = storage_.panels().fetch(number, number);
  if (chunk == 0) error_abort(kPanelMissingError);
  std::span<uint8_t> bytes = storage_.heap().chunk(chunk);
  PanelDefinition panel(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The check comes before the assignment, so a refused panel does not replace the current one.
  refuse_unusable(number, panel);
  current_ = std::move(panel);
  return *current_;
}

void PanelStore::forget() { current_.reset(); }

std::optional<PanelDefinition> PanelStore::definition(int number) {
  if (number < 1 || number > kMaxPanels) return std::nullopt;
  const uint32_t pointer = structure().array_get(number, kPanelListRoot);
  if (!in_use(pointer)) return std::nullopt;
  // A definition is read with the object's own size word at offset 0.
  const ObjectBuffer& b = structure().read(pointer);
  // A placeholder becomes an empty definition, which refuse_unusable then reports as unreadable;
  // only a missing list element gives nullopt.
  PanelDefinition panel(b.is_placeholder() ? std::vector<uint8_t>{}
                                           : std::vector<uint8_t>(b.raw().begin(), b.raw().end()));
  refuse_unusable(number, panel);
  return panel;
}

void PanelStore::refuse_unusable(int number, const PanelDefinition& panel) {
  // The check depends on the bytes alone, and stores read the same
  // definition again and again: bytes that passed once pass again.
  const std::span<const uint8_t> bytes = panel.bytes();
  // All bytes are compared, so a definition changed in any way is checked anew. Only passes are
  // recorded, and a faulty definition is therefore examined and reported at each attempt.
  if (const auto passed = passed_checks_.find(number);
      passed != passed_checks_.end() && std::ranges::equal(passed->second, bytes)) {
    return;
  }
  const std::string why = panel.bytes().empty() ? "its definition cannot be read"
                                                 : unusable_part(panel, number);
  if (why.empty()) {
    passed_checks_[number].assign(bytes.begin(), bytes.end());
    return;
  }
  const std::string file(name_part(storage_.files().at(kStructureFileNumber).name));
  error_abort(kPanelMissingError, file + " panel " + std::to_string(number) + ": " + why);
}

PanelDefinition PanelStore::existing(int number) {
  std::optional<PanelDefinition> panel = definition(number);
  if (!panel) error_abort(kPanelMissingError);
  return std::move(*panel);
}

// Looks at the list element alone, so a panel with a damaged definition still exists here and
// appears in numbers().
bool PanelStore::exists(int number) {
  return number >= 1 && number <= kMaxPanels &&
         in_use(structure().array_get(number, kPanelListRoot));
}

std::vector<int> PanelStore::numbers() {
  std::vector<int> out;
  for (int n = 1; n <= kMaxPanels; ++n) {
    if (exists(n)) out.push_back(n);
  }
  return out;
}

std::string PanelStore::data_file_name(const PanelDefinition& panel) {
  return counted_text(panel.data_file_name());
}

// Two steps: path_inside joins the stored name to the structure file's directory or refuses it,
// and only an accepted path goes on to resolve_existing_path.
std::optional<std::string> PanelStore::data_file_path_inside(
    const PanelDefinition& panel) {
  const std::string& structure = storage_.files().at(kStructureFileNumber).name;
  std::optional<std::string> path =
      path_inside(directory_part(structure), data_file_name(panel));
  if (!path) return std::nullopt;
  return resolve_existing_path(storage_.files().env(), *path);
}

std::string PanelStore::data_file_path(const PanelDefinition& panel) {
  std::optional<std::string> path = data_file_path_inside(panel);
  if (!path) {
    error_abort(kDataFileOutsideError, data_file_name(panel), kDataFileOutsideText);
  }
  return *path;
}

std::string PanelStore::title(int number) {
  std::optional<PanelDefinition> d = definition(number);
  if (!d) return {};
  const uint32_t described = d->u24(PanelDefinition::kSecondTextAt);
  // The choice goes by the pointer: the file name is used only when there is no description
  // object.
  std::string t = described != 0 ? counted_text(described) : data_file_name(*d);
  return t.substr(0, 76);
}

int PanelStore::create(std::string_view data_file_name) {
  // The list itself is made on first use, as the search below needs a root to read from.
  if (structure().root_get(kPanelListRoot) == 0) {
    const std::vector<uint8_t> empty(kEmptyListBytes, 0);
    structure().root_set(structure().store(empty), kPanelListRoot);
  }
  int number = 0;
  // Takes the lowest free element, so the number of a deleted panel is used again. A full list is
  // an error, while a free element above 99 returns 0; both are settled before the name and the
  // definition are stored.
  for (int n = 1; n <= ObjectStore::kMaxElements && number == 0; ++n) {
    if (!in_use(structure().array_get(n, kPanelListRoot))) number = n;
  }
  if (number == 0) error_abort(kNoFreeElementError);
  if (number > kMaxPanels) return 0;
  std::vector<uint8_t> name(data_file_name.size() + 2, 0);  // counted, then a 0 byte
  name[0] = static_cast<uint8_t>(data_file_name.size());
  std::copy(data_file_name.begin(), data_file_name.end(), name.begin() + 1);
  // Stored from the inside out: the definition needs the name's pointer, and the list element
  // needs the definition's.
  const uint32_t name_pointer = structure().store(name);
  const PanelDefinition panel = PanelDefinition::new_panel(number, name_pointer);
  structure().array_set(structure().store_definition(panel.bytes()), number,
                        kPanelListRoot);
  storage_.panels().clear(current_number());
  return number;
}

void PanelStore::save(const PanelDefinition& panel) {
  const int number = panel.number();
  const uint32_t old = structure().array_get(number, kPanelListRoot);
  if (!in_use(old)) error_abort(kPanelMissingError);
  const ObjectStore::Replaced r = structure().replace_definition(panel.bytes(), old);
  // The list element is rewritten only when the object got a new pointer; otherwise the old one
  // still leads to it.
  if (r.moved) structure().array_set(r.pointer, number, kPanelListRoot);
  storage_.panels().clear(current_number());
  // Without this, select would go on returning the definition from before the edit, because it
  // answers from current_ when the number matches.
  if (current_ && current_->number() == number) current_ = panel;
}

void PanelStore::remove(int number) {
  // Works from a copy, so its pointers stay readable while the objects are freed. A damaged
  // definition ends in an error here, before anything is freed.
  std::optional<PanelDefinition> d = definition(number);
  if (!d) return;
  free_object(d->data_file_name());
  free_object(d->screen_text());
  free_object(d->u24(PanelDefinition::kCachedFormAt));
  free_object(d->u24(PanelDefinition::kSecondTextAt));
  // Its index trees go back to the index file's free list.
  if (storage_.files().is_open(kIndexFileNumber)) {
    for (const PanelIndex& index : d->indexes()) {
      if (index.root != 0) storage_.index_engine().free_tree(index.root);
    }
  }
  d->for_each_field([&](const FieldEntry& e) {
    if (std::optional<FieldDescriptor> desc = d->descriptor(e)) free_object(desc->text);
    for (uint8_t tag : {uint8_t{2}, uint8_t{kCalculationProperty}, uint8_t{kValidationProperty}}) {
      auto p = d->property(e, tag);
      // Data bytes 1 to 3 hold an object pointer, so at least 4 bytes are needed. When byte 0 is 3
      // and there are 7 or more, bytes 4 to 6 hold a second one.
      if (!p || p->size() < 4) continue;
      free_object(get_u24(p->data() + 1));
      if (p->size() >= 7 && (*p)[0] == 3) free_object(get_u24(p->data() + 4));
    }
  });
  // Read before the element is overwritten below, since the definition object is freed last, when
  // the list no longer points to it.
  const uint32_t pointer = structure().array_get(number, kPanelListRoot);
  // A marker keeps the numbers of the later panels; trailing markers go.
  int last = 0;
  for (int n = kMaxPanels; n >= 1; --n) {
    if (n != number && in_use(structure().array_get(n, kPanelListRoot))) {
      last = n;
      break;
    }
  }
  // With panels 1 and 2 in use and a marker at 3, removing 4 finds last = 2 and clears elements 4
  // and 3. Removing 1 instead would leave a marker, because 2 must keep its number.
  if (number > last) {
    for (int n = number; n > last; --n) structure().array_set(0, n, kPanelListRoot);
  } else {
    structure().array_set(ObjectStore::kDeletedElement, number, kPanelListRoot);
  }
  structure().free(pointer);
  if (current_ && current_->number() == number) current_.reset();
  storage_.panels().clear(0);
}

}  // namespace zq
