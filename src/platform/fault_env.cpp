/*
 * Wraps the files of another Env so that chosen calls fail on demand. FaultEnv and the files it
 * opens share one Plan, so a fault planned or healed later also affects files already open, and
 * calls are counted across all of them together. A wrapped call asks the plan first and reaches
 * the real file only when no fault is due.
 */
#include "platform/fault_env.h"

#include <algorithm>
#include <array>
#include <optional>

namespace zq {

// Both arrays are indexed by the numeric value of Operation, so a new kind needs a larger size
// here.
struct FaultEnv::Plan {
  struct Fault {
    int countdown = 0;  // calls until the fault; 0 = none planned
    int dos_error = 0;
    bool sticky = false;
    bool firing = false;  // a sticky fault that has fired
  };

  std::array<int, 5> calls{};
  std::array<Fault, 5> faults{};
  std::optional<uint64_t> disk_budget;
  int injected = 0;

  // Counts one call of `op`; the DOS error to fail it with, or 0.
  int next(Operation op) {
    const auto i = static_cast<size_t>(op);
    ++calls[i];
    Fault& f = faults[i];
    if (f.firing) {
      ++injected;
      return f.dos_error;
    }
    // With a countdown of 3, two calls pass and the third reaches 0 and fails. Zero then reads as
    // nothing planned, so a fault that is not sticky fires once.
    if (f.countdown == 0 || --f.countdown > 0) return 0;
    if (f.sticky) f.firing = true;
    ++injected;
    return f.dos_error;
  }
};

namespace {

using Operation = FaultEnv::Operation;

class FaultFile final : public File {
 public:
  FaultFile(std::unique_ptr<File> target, std::shared_ptr<FaultEnv::Plan> plan)
      : target_(std::move(target)), plan_(std::move(plan)) {}

  Status seek(uint64_t offset) override {
    // An injected error returns before the target is touched, so the file position stays as it
    // was.
    if (int e = plan_->next(Operation::kSeek)) return Status::dos(e);
    return target_->seek(offset);
  }
  uint64_t position() const override { return target_->position(); }

  Result<size_t> read(std::span<uint8_t> out) override {
    if (int e = plan_->next(Operation::kRead)) return Status::dos(e);
    return target_->read(out);
  }

  Status write(std::span<const uint8_t> data) override {
    if (int e = plan_->next(Operation::kWrite)) return Status::dos(e);
    if (!plan_->disk_budget) return target_->write(data);
    Result<uint64_t> size = target_->size();
    if (!size) return size.status();
    const uint64_t end = target_->position() + data.size();
    // Overwriting existing bytes costs nothing; only the part beyond the current end is charged to
    // the budget.
    const uint64_t growth = end > *size ? end - *size : 0;
    uint64_t& budget = *plan_->disk_budget;
    if (growth <= budget) {
      budget -= growth;
      return target_->write(data);
    }
    // Store what fits, as a short write on a full disk does.
    const uint64_t fits = data.size() - (growth - budget);
    // With size 100, position 90, 30 bytes to write and a budget of 5, growth is 20 and fits is 30
    // - (20 - 5) = 15: ten bytes overwrite and five extend the file.
    budget = 0;
    if (fits > 0) {
      if (Status s = target_->write(data.first(static_cast<size_t>(fits))); !s) {
        // A real failure of the target is passed on and not counted as injected.
        return s;
      }
    }
    ++plan_->injected;
    return Status::dos(kDosDiskFull);
  }

  // Not counted, and the disk budget is neither charged nor refunded when the length changes.
  Status truncate(uint64_t length) override { return target_->truncate(length); }
  Result<uint64_t> size() override { return target_->size(); }

  Status lock(uint64_t offset, uint64_t length) override {
    if (int e = plan_->next(Operation::kLock)) return Status::dos(e);
    return target_->lock(offset, length);
  }
  Status lock_shared(uint64_t offset, uint64_t length) override {
    // Shared and exclusive locks advance the same counter.
    if (int e = plan_->next(Operation::kLock)) return Status::dos(e);
    return target_->lock_shared(offset, length);
  }
  Status unlock(uint64_t offset, uint64_t length) override {
    return target_->unlock(offset, length);
  }
  Status sync() override {
    if (int e = plan_->next(Operation::kSync)) return Status::dos(e);
    return target_->sync();
  }
  const std::string& path() const override { return target_->path(); }

 private:
  std::unique_ptr<File> target_;
  std::shared_ptr<FaultEnv::Plan> plan_;
};

}  // namespace

FaultEnv::FaultEnv(Env& target)
    : EnvWrapper(target), plan_(std::make_shared<Plan>()) {}

FaultEnv::~FaultEnv() = default;

void FaultEnv::fail_nth(Operation op, int nth, int dos_error, bool sticky) {
  Plan::Fault& f = plan_->faults[static_cast<size_t>(op)];
  // Values below 1 mean the next call, because a countdown of 0 would plan nothing. A new plan
  // replaces the earlier one for the same kind.
  f.countdown = std::max(nth, 1);
  f.dos_error = dos_error;
  f.sticky = sticky;
  f.firing = false;
}

void FaultEnv::set_disk_budget(uint64_t bytes) { plan_->disk_budget = bytes; }

void FaultEnv::heal() {
  // The call and injection counters are kept, so a test can still read them after healing.
  plan_->faults = {};
  plan_->disk_budget.reset();
}

int FaultEnv::calls(Operation op) const {
  return plan_->calls[static_cast<size_t>(op)];
}

int FaultEnv::faults_injected() const { return plan_->injected; }

Result<std::unique_ptr<File>> FaultEnv::open_file(const std::string& path,
                                                  const OpenOptions& options) {
  auto file = target().open_file(path, options);
  if (!file) return file.status();
  return std::unique_ptr<File>(
      std::make_unique<FaultFile>(std::move(file).value(), plan_));
}

Result<uint64_t> FaultEnv::free_disk_space(const std::string& dir) {
  // Reports what is left of the budget, so the free space agrees with what writes will accept.
  if (plan_->disk_budget) return *plan_->disk_budget;
  return target().free_disk_space(dir);
}

}  // namespace zq
