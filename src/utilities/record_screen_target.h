// What applying and importing store through when they run from the
// program's screens: the record screen's own record layer, so that the
// records the user sees are the ones stored.

#ifndef ZQ_UTILITIES_RECORD_SCREEN_TARGET_H_
#define ZQ_UTILITIES_RECORD_SCREEN_TARGET_H_

#include "exchange/transaction_apply.h"
#include "panels/record_screen.h"

namespace zq {

inline ApplyTarget record_screen_target(Env& env, Storage& storage, PanelStore& panels,
                                        RecordScreen& records,
                                        const NationalSettings& national) {
  return {env,
          storage,
          panels,
          records.open_panels(),
          records.changes(),
          records.entry(),
          national};
}

}  // namespace zq

#endif  // ZQ_UTILITIES_RECORD_SCREEN_TARGET_H_
