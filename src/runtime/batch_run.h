// The batch run of /EI and /ET: the transaction file named by the switch
// is applied to the database opened at the start, with no screen of its
// own. What it has to say (each refused transaction with its reason, the
// count applied) goes through the routed output, which in batch mode is
// the operating system's console output; the refused transactions go to
// ZQ{LOG}.PRB in the current directory.

#ifndef ZQ_RUNTIME_BATCH_RUN_H_
#define ZQ_RUNTIME_BATCH_RUN_H_

#include <string>

#include "console/output.h"
#include "exchange/transaction_apply.h"
#include "platform/file.h"

namespace zq {

// Applies `input` from its start; true when every transaction was applied.
// A file that cannot be read is an error 30 (read fault) raised.
bool run_batch(ApplyTarget& target, File& input, Output& output,
               const ApplyOptions& options);

}  // namespace zq

#endif  // ZQ_RUNTIME_BATCH_RUN_H_
