// Record work: a posting that reaches the new record an open panel is
// entering stores that record.

#include "panels/record_screen.h"

namespace zq {

bool RecordScreen::store_reached_record(OpenPanel& o) {
  OpenPanels::Entered entered(open_, o);
  select_current();
  return commit_record();
}

}  // namespace zq
