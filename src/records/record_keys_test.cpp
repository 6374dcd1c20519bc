// A panel's indexes while another station works on the same database:
// a new index root saved while the other station reserves numbers.

#include "records/record_keys.h"

#include <gtest/gtest.h>

#include <set>

#include "records/auto_number.h"
#include "records/definition_editor.h"
#include "records/record_changes_test_fixture.h"
#include "records/record_entry.h"

namespace zq {
namespace {

constexpr int kTicket = 1;

// Tickets numbered when they are started (the number reserved), indexed
// by their number.
class RootChangeTest : public testing::RecordChangesTest {
 protected:
  void SetUp() override {
    open_database();
    tickets_ = create_panel("TICKETS.DAT", {"G9999", "A4"}, {{kTicket}}, [](PanelDefinition& d) {
      set_field_options(d, kTicket, 0, 0,
                        FieldEntry::kAutoNumbered | RecordEntry::kReservedNumbering, 0);
      set_auto_number_counter(d, *d.field(kTicket), decimal_from_int32(1, 0));
    });
    storage_.files().flush_all();
    p_ = &open_.push(*panels_.definition(tickets_), 1);
  }

  // What the structure file holds, read afresh under the structure lock.
  PanelDefinition stored() {
    DatabaseLocks& locks = storage_.locks();
    EXPECT_TRUE(locks.lock_structure());
    PanelDefinition d = panels_.existing(tickets_);
    locks.unlock_structure();
    return d;
  }
  int64_t counter() {
    const PanelDefinition d = stored();
    return decimal_to_int32(*auto_number_counter(d, *d.field(kTicket)));
  }
  uint32_t root() { return stored().index(0)->root; }

  int tickets_ = 0;
};

// The race two stations storing tickets at once can meet: this station's
// append has read the definition under the write lock, the other station
// reserves a number under the structure lock, and then this station's
// keys go in and split the index root. Saving the root must not write
// this station's copy of the counter back over the one just reserved.
TEST_F(RootChangeTest, ANewRootKeepsTheNumbersAnotherStationReservedMeanwhile) {
  testing::OtherStation other(env_);
  ASSERT_TRUE(other.opened);
  OpenPanel& theirs = other.work.open.push(*other.work.panels.definition(tickets_), 1);
  const FieldEntry ticket = *p_->definition.field(kTicket);
  std::set<int64_t> reserved;
  int roots = 0;
  uint32_t last_ticket = 600;
  for (uint32_t n = 1; n <= last_ticket; ++n) {
    const uint32_t root_before = root();
    {
      RecordChanges::LockHold lock(changes_);
      ASSERT_TRUE(lock.held());
      RecordChanges::Operation operation(changes_);
      // The definition as the append reads it.
      open_.refresh(*p_);
      other.entry.start_new(theirs, /*read_only=*/false);
      ASSERT_FALSE(theirs.state.numbers_at_store.test(kTicket)) << "reserved at the start";
      const int64_t drawn = field_integer(ticket, theirs.state.working);
      EXPECT_TRUE(reserved.insert(drawn).second) << "number " << drawn << " drawn twice";
      // This station's ticket, with a number of its own past the others.
      std::vector<uint8_t> record = empty_record(p_->definition);
      set_field_integer(ticket, record, 5000 + static_cast<int>(n));
      p_->file->write(n, record);
      ASSERT_TRUE(p_->indexes->insert_record(record, n));
      p_->file->set_count(n);
      operation.commit();
    }
    // A few tickets more once the root has moved.
    if (root() != root_before && ++roots == 1) last_ticket = n + 5;
    ASSERT_EQ(counter(), static_cast<int64_t>(n) + 1)
        << "after ticket " << n << " (" << roots << " new roots)";
  }
  EXPECT_EQ(roots, 1) << "the keys split the root";
  // The other station sees the tree this one built.
  other.work.open.refresh(theirs);
  IndexResult last = theirs.indexes->last();
  ASSERT_TRUE(last.found);
  EXPECT_EQ(last.record, p_->file->count());
}

}  // namespace
}  // namespace zq
