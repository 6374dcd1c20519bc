/*
 * Keeps a host environment in memory: files, directories, variables, printers and a clock. A path
 * maps to a shared Node that holds the bytes, the current opens and their locks; opening checks
 * the sharing modes, registers a numbered opener and returns a handle on that node. Two handles on
 * one path thus see each other's writes and locks at once, and destroying a handle drops its
 * registration. Handles also draw on one free-space counter inside the environment, so it must
 * outlive them.
 */
#include "platform/memory_env.h"

#include <algorithm>
#include <limits>

#include "platform/dos_sharing.h"
#include "platform/null_console.h"
#include "platform/posix_env.h"

namespace zq {

namespace {

// Positions from here on belong to the sharing emulation of host files;
// seeking there fails the same way.
constexpr uint64_t kSeekLimit = uint64_t{1} << 40;
constexpr uint64_t kToInfinity = std::numeric_limits<uint64_t>::max();

// One past the last byte of a lock range; length 0 runs to infinity as it
// does for host locks.
uint64_t range_end(uint64_t offset, uint64_t length) {
  // The second test keeps offset + length from wrapping around to a small number.
  if (length == 0 || offset > kToInfinity - length) return kToInfinity;
  return offset + length;
}

}  // namespace

// The state of one file, owned jointly by the path map and the open handles, so it lives on while
// either needs it.
struct MemoryEnv::Node {
  struct Opener {
    uint64_t id;
    bool writes;
    Sharing sharing;
  };
  struct Lock {
    uint64_t owner;
    uint64_t begin;
    uint64_t end;  // exclusive
    bool shared;
  };

  std::vector<uint8_t> bytes;
  std::vector<Opener> openers;
  std::vector<Lock> locks;

  // A new open must agree with each existing one, whatever handle or caller it came from.
  bool conflicts_with_open(bool writes, Sharing sharing) const {
    return std::ranges::any_of(openers, [&](const Opener& o) {
      return sharing_conflict({o.writes, o.sharing}, {writes, sharing});
    });
  }

  // Ends an open: its sharing claim and its locks go together, so closing a file releases what it
  // had locked.
  void forget(uint64_t id) {
    std::erase_if(openers, [id](const Opener& o) { return o.id == id; });
    std::erase_if(locks, [id](const Lock& l) { return l.owner == id; });
  }
};

namespace {

class MemoryFile final : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryEnv::Node> node, uint64_t id,
             std::string path, bool writable, uint64_t* free_space)
      : node_(std::move(node)),
        id_(id),
        path_(std::move(path)),
        writable_(writable),
        free_space_(free_space) {}
  ~MemoryFile() override { node_->forget(id_); }

  Status seek(uint64_t offset) override {
    // A refused seek leaves the position as it was.
    if (offset > kSeekLimit) return Status::dos(kDosSeekError);
    position_ = offset;
    return Status::ok();
  }
  uint64_t position() const override { return position_; }

  Result<size_t> read(std::span<uint8_t> out) override {
    const std::vector<uint8_t>& bytes = node_->bytes;
    size_t n = 0;
    // At or past the end the read succeeds with 0 bytes. With 8 bytes in the file and the position
    // at 6, a read of 4 returns 2.
    if (position_ < bytes.size()) {
      n = static_cast<size_t>(
          std::min<uint64_t>(out.size(), bytes.size() - position_));
      std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(position_), n,
                  out.begin());
    }
    position_ += n;
    return n;
  }

  Status write(std::span<const uint8_t> data) override {
    if (!writable_) return Status::dos(kDosInvalidHandle);
    std::vector<uint8_t>& bytes = node_->bytes;
    const uint64_t end = position_ + data.size();
    const uint64_t growth = end > bytes.size() ? end - bytes.size() : 0;
    // All or nothing: when the growth does not fit, no byte is stored and the position stays. Only
    // new bytes count, so 4 bytes written at 6 in a file of 8 need 2.
    if (growth > *free_space_) return Status::dos(kDosDiskFull);
    *free_space_ -= growth;
    // Must come before the copy, which writes into existing elements. Any gap between the old end
    // and the position is filled with zeros.
    if (growth > 0) bytes.resize(static_cast<size_t>(end));
    std::copy(data.begin(), data.end(),
              bytes.begin() + static_cast<ptrdiff_t>(position_));
    position_ = end;
    return Status::ok();
  }

  Status truncate(uint64_t length) override {
    if (!writable_) return Status::dos(kDosInvalidHandle);
    // Extending adds zeros. The position does not move, so after a cut to 0 a write at position 8
    // first fills bytes 0..7 with zeros.
    node_->bytes.resize(static_cast<size_t>(length));
    return Status::ok();
  }

  Result<uint64_t> size() override { return uint64_t{node_->bytes.size()}; }

  Status lock(uint64_t offset, uint64_t length) override {
    // An exclusive lock needs write access; a shared one does not.
    if (!writable_) return Status::dos(kDosAccessDenied);
    return take_lock(offset, length, /*shared=*/false);
  }

  Status lock_shared(uint64_t offset, uint64_t length) override {
    return take_lock(offset, length, /*shared=*/true);
  }

  // Releasing a range that is not held succeeds and changes nothing. Unlocking 3 bytes at 12 from
  // a lock of [10, 20) leaves [10, 12) and [15, 20).
  Status unlock(uint64_t offset, uint64_t length) override {
    const uint64_t end = range_end(offset, length);
    std::vector<MemoryEnv::Node::Lock> kept;
    for (const MemoryEnv::Node::Lock& l : node_->locks) {
      if (l.owner != id_ || l.end <= offset || end <= l.begin) {
        kept.push_back(l);
        continue;
      }
      // Keep the parts of the own range outside [offset, end).
      if (l.begin < offset) kept.push_back({id_, l.begin, offset, l.shared});
      if (end < l.end) kept.push_back({id_, end, l.end, l.shared});
    }
    node_->locks = std::move(kept);
    return Status::ok();
  }

  Status sync() override { return Status::ok(); }
  const std::string& path() const override { return path_; }

 private:
  // Another open's lock over the range refuses an exclusive request, an
  // exclusive one any request; the own locks there are replaced.
  Status take_lock(uint64_t offset, uint64_t length, bool shared) {
    const uint64_t end = range_end(offset, length);
    for (const MemoryEnv::Node::Lock& l : node_->locks) {
      // Ends are exclusive, so [0, 10) and [10, 20) do not collide. The check runs through before
      // anything changes, so a refused request keeps the locks already held.
      if (l.owner != id_ && l.begin < end && offset < l.end && !(shared && l.shared)) {
        return Status::dos(kDosLockViolation);
      }
    }
    (void)unlock(offset, length);
    // Added after the own locks there were cut away, so one open's locks never overlap and the
    // newest kind holds.
    node_->locks.push_back({id_, offset, end, shared});
    return Status::ok();
  }

  std::shared_ptr<MemoryEnv::Node> node_;
  uint64_t id_;
  std::string path_;
  bool writable_;
  uint64_t* free_space_;
  uint64_t position_ = 0;
};

// Appends to a string shared with the environment, so the output can still be read after the port
// is closed.
class MemoryPrinter final : public PrinterPort {
 public:
  explicit MemoryPrinter(std::shared_ptr<std::string> out) : out_(std::move(out)) {}
  uint8_t send(uint8_t byte) override {
    out_->push_back(static_cast<char>(byte));
    return kReady;
  }
  uint8_t status() override { return kReady; }
  void flush() override {}

 private:
  std::shared_ptr<std::string> out_;
};

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty string.
std::string parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

MemoryEnv::MemoryEnv() : console_(std::make_unique<NullConsole>(break_flag_)) {
  // Without the root, no file such as "/a" could be created, since its parent must exist.
  directories_.insert("/");
}

MemoryEnv::~MemoryEnv() = default;

void MemoryEnv::set_variable(const std::string& name, const std::string& value) {
  // An existing name is changed in place, so a name appears once and keeps its position in
  // environment().
  for (auto& [n, v] : variables_) {
    if (n == name) {
      v = value;
      return;
    }
  }
  variables_.emplace_back(name, value);
}

std::string MemoryEnv::printed(int port) const {
  auto it = printers_.find(port);
  return it == printers_.end() ? std::string() : *it->second;
}

// Returns a copy. A missing file and an empty one look the same here; file_exists tells them
// apart.
std::vector<uint8_t> MemoryEnv::contents(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? std::vector<uint8_t>() : it->second->bytes;
}

bool MemoryEnv::parent_exists(const std::string& path) const {
  std::string parent = parent_of(path);
  // An empty parent, from a name without a slash, counts as existing.
  return parent.empty() || directories_.count(parent) > 0;
}

Result<std::unique_ptr<File>> MemoryEnv::open_file(const std::string& path,
                                                   const OpenOptions& options) {
  if (directories_.count(path) > 0) return Status::dos(kDosAccessDenied);
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (options.disposition == Disposition::kOpenExisting) {
      // The error tells a missing file in an existing directory from a missing directory.
      return Status::dos(parent_exists(path) ? kDosFileNotFound
                                             : kDosPathNotFound);
    }
    if (!parent_exists(path)) return Status::dos(kDosPathNotFound);
    it = files_.emplace(path, std::make_shared<Node>()).first;
  } else if (options.disposition == Disposition::kCreateNew) {
    return Status::dos(kDosFileExists);
  }
  std::shared_ptr<Node> node = it->second;
  const bool writes = options.access != Access::kRead;
  // Checked before the truncation below, so a refused kCreateAlways leaves the bytes alone.
  if (node->conflicts_with_open(writes, options.sharing)) {
    return Status::dos(kDosSharingViolation);
  }
  const uint64_t id = next_open_id_++;
  // The handle's destructor removes this entry by id, also when the truncation fails and the
  // handle is dropped.
  node->openers.push_back({id, writes, options.sharing});
  auto file = std::make_unique<MemoryFile>(node, id, path, writes, &free_space_);
  if (options.disposition == Disposition::kCreateAlways) {
    if (Status s = file->truncate(0); !s) return s;
  }
  return std::unique_ptr<File>(std::move(file));
}

Status MemoryEnv::remove_file(const std::string& path) {
  // Only the name goes. Open handles keep their node, and a file created later under this path
  // starts with a new one.
  if (files_.erase(path) == 0) return Status::dos(kDosFileNotFound);
  return Status::ok();
}

Status MemoryEnv::rename_file(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return Status::dos(kDosFileNotFound);
  if (!parent_exists(to)) return Status::dos(kDosPathNotFound);
  // Held before the erase, which would otherwise drop the map's reference to it.
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  // Replaces an existing target; handles open on either file keep the node they had.
  files_[to] = std::move(node);
  return Status::ok();
}

bool MemoryEnv::file_exists(const std::string& path) {
  return files_.count(path) > 0;
}

bool MemoryEnv::directory_exists(const std::string& path) {
  return path.empty() || directories_.count(path) > 0;
}

Status MemoryEnv::create_directory(const std::string& path) {
  if (directories_.count(path) > 0 || files_.count(path) > 0) {
    return Status::dos(kDosAccessDenied);
  }
  // Parents are not created along the way, so a deep path is built one level at a time.
  if (!parent_exists(path)) return Status::dos(kDosPathNotFound);
  directories_.insert(path);
  return Status::ok();
}

Result<std::vector<DirEntry>> MemoryEnv::list_directory(const std::string& dir) {
  const std::string where = dir.empty() ? std::string() : dir;
  if (!where.empty() && directories_.count(where) == 0) {
    return Status::dos(kDosPathNotFound);
  }
  std::vector<DirEntry> out;
  auto name_in = [&](const std::string& path) -> std::optional<std::string> {
    // The root is its own parent by parent_of and would otherwise list itself. Only direct
    // children match: "/a/b/c" is not in "/a".
    if (path == "/" || parent_of(path) != where) return std::nullopt;
    return path.substr(path.find_last_of('/') + 1);
  };
  for (const std::string& d : directories_) {
    if (auto name = name_in(d)) out.push_back({*name, true, 0});
  }
  for (const auto& [path, node] : files_) {
    if (auto name = name_in(path)) {
      out.push_back({*name, false, uint64_t{node->bytes.size()}});
    }
  }
  return out;
}

Result<uint64_t> MemoryEnv::free_disk_space(const std::string&) {
  return free_space_;
}

Result<std::string> MemoryEnv::current_directory() { return std::string("/"); }

std::optional<std::string> MemoryEnv::get_variable(const std::string& name) {
  for (const auto& [n, v] : variables_) {
    if (n == name) return v;
  }
  return std::nullopt;
}

std::vector<std::string> MemoryEnv::environment() {
  std::vector<std::string> out;
  for (const auto& [n, v] : variables_) out.push_back(n + "=" + v);
  return out;
}

uint32_t MemoryEnv::ticks() { return ticks_from_ms(clock_ms_); }

void MemoryEnv::sleep_ms(int milliseconds) {
  // Moves the clock that ticks() reads instead of waiting. A negative value is ignored, as the
  // cast would turn it into a huge jump.
  if (milliseconds > 0) clock_ms_ += static_cast<uint64_t>(milliseconds);
}

// The state must start nonzero: shifts and XOR turn 0 into 0, so the sequence would never leave
// it.
uint32_t MemoryEnv::random_number() {
  // xorshift32: varied enough for names, repeatable for tests.
  random_state_ ^= random_state_ << 13;
  random_state_ ^= random_state_ >> 17;
  random_state_ ^= random_state_ << 5;
  return random_state_;
}

std::unique_ptr<PrinterPort> MemoryEnv::open_printer(int port) {
  // The first open of a port creates its string; later opens append to the same one.
  std::shared_ptr<std::string>& out = printers_[port];
  if (!out) out = std::make_shared<std::string>();
  return std::make_unique<MemoryPrinter>(out);
}

Result<std::unique_ptr<SerialPort>> MemoryEnv::open_serial(int) {
  return Status::dos(kDosFileNotFound);
}

}  // namespace zq
