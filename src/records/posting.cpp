/*
 * Posts a record's amounts into the records its links reach. post_record works out each amount and
 * gathers them by link field in a PostingWorkList; work_off turns each group into a link key and
 * repeats post_group while the linked record is locked or changing; post_group then adds the
 * amounts to the stored record, to an open panel's edit of it, or to a new record being entered.
 * The posting flag in PanelState marks panels whose own pass is running, and holder_of passes over
 * them.
 */
#include "records/posting.h"

#include <algorithm>

#include "records/field_value.h"
#include "records/link_lookup.h"
#include "records/record_changes.h"

namespace zq {
namespace {

constexpr uint8_t kSubtractMode = 1;
// A link option bit: a change then posts the difference even when the link's key fields changed.
constexpr uint8_t kDifferenceOnly = 0x20;
// The work on a group ends without a store (no linked record, or its
// store was refused).
constexpr int kGroupEnded = 1;

bool same_bytes(const FieldEntry& f, std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return std::ranges::equal(field_bytes(f, a), field_bytes(f, b));
}

// Adds the group's amounts to their target fields in `record`; derived
// fields and link markers are left alone.
void add_amounts(const PostingWorkList::Group& group, const PanelDefinition& d,
                 std::vector<uint8_t>& record) {
  for (const PostingWorkList::Item& item : group.items) {
    std::optional<FieldEntry> f = d.field(item.target_field);
    if (!f || f->kind() == kDerivedField || f->kind() == kLinkMarker) continue;
    // Read from the record for each item, so several items for one target add up: 10 with items 5
    // and 3 becomes 18.
    PackedDecimal sum = field_decimal(*f, record);
    decimal_add(sum, item.amount);
    set_field_decimal(*f, record, sum);
  }
}

}  // namespace

// ---- The work list ------------------------------------------------------------

bool PostingWorkList::add(uint8_t link_field, uint8_t target_field, const PackedDecimal& amount) {
  auto group = std::find_if(groups_.begin(), groups_.end(),
                            [&](const Group& g) { return g.link_field == link_field; });
  // The first item of a link field costs 2 + 9 = 11 bytes, a further one 9. Both limits are
  // checked before anything is changed, so a refusal leaves the list as it was.
  const size_t need = kItemBytes + (group == groups_.end() ? kGroupHeaderBytes : 0);
  if (used_ + need > kBytes) return false;
  if (group != groups_.end() &&
      kGroupHeaderBytes + kItemBytes * (group->items.size() + 1) > kMaxGroupBytes) {
    return false;
  }
  if (group == groups_.end()) {
    groups_.push_back({link_field, {}});
    // push_back may move the groups, so the iterator is taken again.
    group = groups_.end() - 1;
  }
  group->items.push_back({target_field, amount});
  used_ += need;
  return true;
}

void PostingWorkList::clear() {
  groups_.clear();
  used_ = 0;
}

// ---- Posting --------------------------------------------------------------------

PackedDecimal Posting::value_of(const PanelDefinition& panel, const FieldEntry& field,
                                std::span<const uint8_t> record) {
  if (field.kind() != kDerivedField) return field_decimal(field, record);
  std::optional<FieldCalculations::Value> v = p_.calculations.derived({panel, record}, field);
  if (v && v->type == CalcType::kNumber && v->data.size() == PackedDecimal::kSize) {
    return PackedDecimal::from_bytes(v->data.data());
  }
  // A calculation that gives no number counts as zero, and post_record drops zero amounts.
  return PackedDecimal{};
}

void Posting::post_record(OpenPanel& p, int sign, int update_marker) {
  if (!(p.definition.flags() & PanelDefinition::kHasPosting)) return;
  if (p_.open.size() >= kMaxOpenPanels) return;
  // Puts the flag back on every way out, exceptions included. The former value is restored rather
  // than false, so a nested pass on the same panel does not end the outer one's mark.
  struct Running {
    PanelState& st;
    bool was;
    ~Running() { st.posting = was; }
  } running{p.state, p.state.posting};
  p.state.posting = true;
  // A copy, because work_off can run in the middle of the field loop and refreshes p.
  const PanelDefinition definition = p.definition;
  const PanelState& st = p.state;
  // True only for sign -1 with marker -1, the values taken back in a change. A deletion has sign
  // -1 and marker 0 and so posts from the working copy.
  const bool unposting_change = update_marker == sign;
  const std::vector<uint8_t> source = unposting_change ? st.unedited : st.working;
  PostingWorkList list;
  for (const FieldEntry& f : definition.fields()) {
    if (!f.is_posting()) continue;
    auto entries = definition.property(f, kPostingProperty);
    if (!entries) continue;
    PackedDecimal a = value_of(definition, f, source);
    if (sign < 0) decimal_negate(a);
    // Bytes left over after the last whole entry are ignored.
    for (size_t at = 0; at + 3 <= entries->size(); at += 3) {
      const uint8_t mode = (*entries)[at];
      const uint8_t link_field = (*entries)[at + 1];
      const uint8_t target_field = (*entries)[at + 2];
      std::optional<FieldEntry> lf = definition.field(link_field);
      std::optional<LinkDefinition> link = lf ? definition.link(*lf) : std::nullopt;
      if (!link) continue;
      PackedDecimal amount = a;
      // With an amount changed from 50 to 70 on the same link, the -1 pass posts nothing and the
      // +1 pass posts 20. If the link's key changed and kDifferenceOnly is not set, -50 goes to
      // the old record and +70 to the new one.
      if (update_marker != 0) {
        bool keys_changed = false;
        for (uint8_t k : link->key_fields) {
          if (std::optional<FieldEntry> kf = definition.field(k);
              kf && !same_bytes(*kf, st.working, st.unedited)) {
            keys_changed = true;
          }
        }
        if (!keys_changed || (link->options & kDifferenceOnly)) {
          if (sign < 0) {
            amount = PackedDecimal{};
          } else {
            amount = value_of(definition, f, st.working);
            decimal_subtract(amount, value_of(definition, f, st.unedited));
          }
        }
      }
      // Spares the linked record a store that would change nothing.
      if (decimal_is_zero(amount)) continue;
      if (mode == kSubtractMode) decimal_negate(amount);
      if (!list.add(link_field, target_field, amount)) {
        work_off(p, list, source);
        list.clear();
        (void)list.add(link_field, target_field, amount);
      }
    }
  }
  // Runs even with an empty list, and then still selects and refreshes p.
  work_off(p, list, source);
}

void Posting::work_off(OpenPanel& p, const PostingWorkList& list,
                       std::span<const uint8_t> source) {
  for (const PostingWorkList::Group& group : list.groups()) {
    std::optional<FieldEntry> lf = p.definition.field(group.link_field);
    std::optional<LinkDefinition> link = lf ? p.definition.link(*lf) : std::nullopt;
    if (!link) continue;
    // Built from the same copy the amounts came from, so values taken back reach the record the
    // old key named.
    const KeyBuffer key = link_key(p_.storage, p_.collation, p.definition, *link, source);
    // Only kChangedMeanwhile uses up an attempt; a refused lock is tried again for as long as
    // lock_wait returns true.
    for (int changed = 0; changed < kChangedRetries;) {
      const int result = post_group(group, *link, key);
      if (result == RecordChanges::kChangedMeanwhile) {
        ++changed;
        continue;
      }
      if (result == RecordChanges::kLockRefused && p_.lock_wait && p_.lock_wait()) continue;
      break;
    }
  }
  // post_group selected the linked panels, so the posting panel has to be made current again.
  p_.panels.select(p.state.panel);
  p_.open.refresh(p);
}

int Posting::post_group(const PostingWorkList::Group& group,
                        const LinkDefinition& link, const KeyBuffer& key) {
  std::optional<PanelDefinition> target = p_.panels.definition(link.target_panel);
  if (!target) return kGroupEnded;
  // The linked panel is entered for as long as its record is stored; its
  // data file stays open while its index roots may move.
  p_.panels.select(link.target_panel);
  OpenPanels::Pushed entered(p_.open, *target, link.index);
  OpenPanel& t = entered.panel();
  const IndexResult r = t.indexes->find_prefix(key);
  // A record number of 0 or beyond the file's count is treated as not found and leads to the
  // search for a new record.
  if (r.found && r.record != 0 && r.record <= t.file->count()) {
    if (OpenPanel* holder = holder_of(t, r.record, key)) {
      return post_edited(group, *holder, t, r.record);
    }
    return post_stored(group, t, r.record);
  }
  OpenPanel* holder = holder_of(t, 0, key);
  if (holder == nullptr || !p_.store_new) return kGroupEnded;
  // The amounts stay in the entry even if store_new refuses. kGroupEnded then stops work_off from
  // trying again, which would add them twice.
  add_amounts(group, holder->definition, holder->state.working);
  holder->state.redraw = true;
  return p_.store_new(*holder) ? 0 : kGroupEnded;
}

OpenPanel* Posting::holder_of(const OpenPanel& t, uint32_t number, const KeyBuffer& key) {
  for (int i = p_.open.size() - 1; i >= 0; --i) {
    OpenPanel& o = p_.open.at(i);
    const PanelState& st = o.state;
    // `t` was entered just for this posting and has the same panel number, so it has to be left
    // out.
    if (&o == &t || st.panel != t.state.panel || st.posting) continue;
    // The number alone could name another record: another station's
    // deletion may have moved one into the slot the panel edits.
    const bool candidate = number != 0 ? st.mode == RecordMode::kEditing && st.record == number : st.mode == RecordMode::kEntering;
    // An edited record is matched by its unedited copy, since its key may have been retyped; a new
    // record has only its working copy.
    KeyBuffer its;
    if (candidate &&
        t.indexes->key_of(t.state.current_index, number != 0 ? st.unedited : st.working, its) &&
        starts_with(its.view(), key.view())) {
      return &o;
    }
  }
  return nullptr;
}

int Posting::post_stored(const PostingWorkList::Group& group, OpenPanel& t, uint32_t number) {
  PanelState& st = t.state;
  st.record = number;
  st.has_record = true;
  // Read anew on each attempt, so a retry adds the amounts to the current contents and not to
  // those of the failed attempt.
  st.working = t.file->read(number);
  st.unedited = st.working;
  st.mode = RecordMode::kEditing;
  add_amounts(group, t.definition, st.working);
  return p_.changes.update_record(t, /*refuse_conflicts=*/true);
}

int Posting::post_edited(const PostingWorkList::Group& group, OpenPanel& holder, OpenPanel& t,
                         uint32_t number) {
  PanelState& st = holder.state;
  st.redraw = true;
  // Saved after redraw is set, so that restoring it keeps the redraw.
  const PanelState before = st;
  add_amounts(group, holder.definition, st.working);
  if (p_.changes.update_record(holder) == 0) return 0;
  // The edit cannot be stored as it stands: the amounts go into the
  // stored record, and into the edit as if it had begun after them.
  st = before;
  const int result = post_stored(group, t, number);
  if (result == 0) {
    // Raising both copies keeps the user's own change intact: stored 100, edited to 130, with 20
    // posted gives 120 stored and unedited and 150 in the edit, still 30 apart. On failure neither
    // is raised, so a retry starts from the edit as it was.
    add_amounts(group, holder.definition, st.unedited);
    add_amounts(group, holder.definition, st.working);
  }
  return result;
}

}  // namespace zq
