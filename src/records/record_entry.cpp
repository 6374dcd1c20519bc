#include "records/record_entry.h"

#include <optional>

#include "platform/dos_path.h"
#include "records/auto_number.h"
#include "records/field_value.h"
#include "records/link_lookup.h"

namespace zq {
namespace {

// The first field whose number the record draws when it is stored, or 0.
int first_drawn(const PanelState& st) {
  for (size_t n = 1; n < st.numbers_at_store.size(); ++n) {
    if (st.numbers_at_store.test(n)) return static_cast<int>(n);
  }
  return 0;
}

}  // namespace

void RecordEntry::start_new(
    OpenPanel& p, bool read_only,
    const std::function<void(std::vector<uint8_t>& record)>& fill) {
  PanelState& st = p.state;
  st.working = empty_record(p.definition);
  st.unedited.clear();
  st.modified.reset();
  st.mode = RecordMode::kEntering;
  st.record = 0;
  st.has_record = true;
  if (fill) fill(st.working);
  calculate(p, 1);
  // A number whose reservation finds the structure lock taken is reserved
  // when the record is stored instead (waiting for the lock then), so that
  // no two records get it.
  const PanelDefinition fresh = p_.panels.existing(st.panel);
  st.numbers_at_store.reset();
  for (const FieldEntry& f : fresh.fields()) {
    if (!f.is_auto_numbered()) continue;
    if ((f.flags & kReservedNumbering) && !read_only && reserve_number(p, f, 1))
      continue;
    st.numbers_at_store.set(f.number);
    if (const auto counter = auto_number_counter(fresh, f))
      put_auto_number(f, st.working, *counter);
  }
}

void RecordEntry::calculate(OpenPanel& p, int timing_from) {
  PanelState& st = p.state;
  p_.calculations.forget_panel(st.panel);
  p.definition.for_each_field([&](const FieldEntry& f) {
    if (!f.is_stored() || f.is_auto_numbered() || f.timing() == 0 ||
        f.timing() < timing_from) {
      return;
    }
    p_.calculations.apply_initial_value(p.definition, f, st.working);
  });
}

EntryResult RecordEntry::check(OpenPanel& p) {
  const PanelDefinition& d = p.definition;
  std::vector<uint8_t>& record = p.state.working;
  const std::vector<FieldEntry> fields = d.fields();
  for (const FieldEntry& f : fields) {
    if (f.is_stored() && f.is_required() && field_is_empty(f, record) &&
        !f.is_auto_numbered()) {
      return {EntryOutcome::kRequiredFieldEmpty, f.number};
    }
  }
  for (const FieldEntry& f : fields) {
    if ((f.validation_timing() == 4 || f.validation_timing() == 8) &&
        !p_.calculations.valid(d, f, record)) {
      return {EntryOutcome::kFieldInvalid, f.number};
    }
  }
  for (const FieldEntry& f : fields) {
    if (!f.is_required() || f.kind() != kLinkedField) continue;
    std::optional<LinkDefinition> link = d.link(f);
    if (!link || link->style() == LinkDefinition::kOnRequestStyle) continue;
    const KeyBuffer key = link_key(p_.storage, p_.collation, d, *link, record);
    if (!find_linked_record(p_.storage, p_.panels, p_.collation, *link, key)) {
      return {EntryOutcome::kNoLinkedRecord, f.number};
    }
  }
  return {};
}

EntryResult RecordEntry::store(OpenPanel& p) {
  if (EntryResult checked = check(p); !checked.stored()) return checked;
  return p.state.mode == RecordMode::kEntering ? store_new(p) : store_edit(p);
}

bool RecordEntry::reserve_number(OpenPanel& p, const FieldEntry& field, int attempts) {
  DatabaseLocks& locks = p_.storage.locks();
  if (!locks.lock_structure(attempts)) return false;
  // Read again under the lock: the numbers other stations drew.
  PanelDefinition fresh = p_.panels.existing(p.state.panel);
  if (const auto counter = auto_number_counter(fresh, field)) {
    put_auto_number(field, p.state.working, *counter);
    advance_auto_number(fresh, field);
    p_.panels.save(fresh);
    p_.storage.files().flush(kStructureFileNumber);
  }
  locks.unlock_structure();
  return true;
}

bool RecordEntry::room_for(OpenPanel& p) {
  const uint64_t need =
      static_cast<uint64_t>(p.definition.record_length()) + kDiskReserve;
  // The open data file's own name: no look-up of the path on the disk.
  const std::string directory(
      directory_part(p.file->control().name));
  const uint32_t now = p_.env.ticks();
  if (room_.directory == directory && now - room_.asked_at < kRoomTicks &&
      room_.free >= need + kRoomMargin) {
    room_.free -= need;
    return true;
  }
  Result<uint64_t> space = p_.env.free_disk_space(directory);
  // A disk that does not say goes ahead (the writes report a full disk).
  if (!space) return true;
  room_ = {directory, now, space.value()};
  return space.value() >= need;
}

EntryResult RecordEntry::store_new(OpenPanel& p) {
  PanelState& st = p.state;
  if (!room_for(p)) return {EntryOutcome::kDiskFull};
  RecordChanges::LockHold lock(p_.changes, p_.lock_retry);
  if (!lock.held()) return {EntryOutcome::kLockRefused};
  // Numbers drawn at store time (reserved ones under the structure lock,
  // as every reservation), then the calculations that come last. A
  // record that draws none needs no counters: nothing is read for them.
  // One that does takes the structure lock before it reads them, and
  // keeps it while the write lock lasts: the counters it moves on, and
  // those a record brings along (carried_numbers.h), are written back
  // over no number another station reserved meanwhile.
  const bool numbers_at_store = st.numbers_at_store.any();
  PanelDefinition fresh;
  if (numbers_at_store) {
    const StructureChange counters(p_.storage.locks());
    if (!counters.held()) return {EntryOutcome::kLockRefused, first_drawn(st)};
    fresh = p_.panels.existing(st.panel);
  }
  for (const FieldEntry& f : fresh.fields()) {
    if (!f.is_auto_numbered() || !st.numbers_at_store.test(f.number)) continue;
    if (f.flags & kReservedNumbering) {
      if (!reserve_number(p, f, DatabaseLocks::kWriteLockAttempts)) {
        return {EntryOutcome::kLockRefused, f.number};
      }
      st.numbers_at_store.reset(f.number);
    } else if (const auto counter = auto_number_counter(fresh, f)) {
      put_auto_number(f, st.working, *counter);
    }
  }
  calculate(p, 2);
  // The record and the postings it sets off are one operation: a stop
  // before its end undoes both.
  RecordChanges::Operation operation(p_.changes);
  if (const int index = p_.changes.append_record(p); index != 0) {
    operation.commit();
    return {EntryOutcome::kDuplicateKey, 0, index};
  }
  // The counters move on once the record is stored.
  if (numbers_at_store) fresh = p_.panels.existing(st.panel);
  bool counters = false;
  for (const FieldEntry& f : fresh.fields()) {
    if (!f.is_auto_numbered() || !st.numbers_at_store.test(f.number)) continue;
    counters = advance_auto_number(fresh, f) || counters;
  }
  if (counters) {
    p_.panels.save(fresh);
    p_.storage.files().flush(kStructureFileNumber);
  }
  p_.posting.post_record(p, +1, 0);
  operation.commit();
  st.mode = RecordMode::kViewing;
  st.has_record = true;
  st.modified.reset();
  if (journal_) journal_->created(p);
  return {};
}

EntryResult RecordEntry::store_edit(OpenPanel& p) {
  const std::vector<uint8_t> before = journal_ ? p.state.unedited : std::vector<uint8_t>();
  const std::bitset<256> changed = p.state.modified;
  for (;;) {
    const int result = p_.changes.update_record(p);
    switch (result) {
      case 0:
        p_.calculations.forget_panel(p.state.panel);
        if (journal_) journal_->changed(p, before, changed);
        return {};
      case RecordChanges::kChangedMeanwhile:
        return {EntryOutcome::kChangedMeanwhile};
      case RecordChanges::kRecordGone:
        return {EntryOutcome::kRecordGone};
      case RecordChanges::kLockRefused:
        if (p_.lock_retry && p_.lock_retry()) continue;
        return {EntryOutcome::kLockRefused};
      default:
        return {EntryOutcome::kDuplicateKey, 0, result};
    }
  }
}

EntryResult RecordEntry::remove(OpenPanel& p, bool unpost) {
  const std::vector<uint8_t> gone =
      journal_ && p.state.record != 0 ? p.file->read(p.state.record) : std::vector<uint8_t>();
  const RecordChanges::Deleted d = p_.changes.delete_record(p, unpost);
  if (d.lock_refused) return {EntryOutcome::kLockRefused};
  if (!d.done) return {EntryOutcome::kRecordGone};
  if (journal_) journal_->deleted(p, gone);
  EntryResult result;
  result.next = d.next;
  return result;
}

bool RecordEntry::store_reached(OpenPanel& p) {
  OpenPanels::Entered entered(p_.open, p);
  p_.open.refresh(p);
  const EntryResult result = store(p);
  if (!result.stored() && p_.reached_refused) p_.reached_refused(p, result);
  return result.stored();
}

}  // namespace zq
