// The checks the screens make before they change a database: its
// definitions (guarded by the master password and the structure lock) or
// its records (guarded by the data password and the access level).
//
// A screen that changes definitions takes AccessChecks& among its parts
// (the program hands it its DatabasePasswords; tools and tests hand it a
// NoAccessChecks) and makes each change inside a DefinitionChange, asked
// before anything is shown to change:
//
//   const DefinitionChange change(p_.access);
//   if (!change.allowed()) return;  // refused: nothing changed
//
// A designer keeps one for its whole session (a member
// std::optional<DefinitionChange>, emplaced when it starts and reset when
// it ends); the changes made inside may make their own, since holds nest
// and the structure lock goes only with the outermost.

#ifndef ZQ_CONSOLE_ACCESS_CHECKS_H_
#define ZQ_CONSOLE_ACCESS_CHECKS_H_

namespace zq {

class AccessChecks {
 public:
  virtual ~AccessChecks() = default;
  // True when the definitions may be changed now; the structure lock is
  // then held until release_design_lock. May ask the master password.
  virtual bool may_change_definitions() = 0;
  virtual void release_design_lock() = 0;
  // True when records may be stored, changed or deleted now. May ask the
  // data password.
  virtual bool may_change_data() = 0;
};

// One change of the definitions: asks may_change_definitions when it is
// made and gives the structure lock back when it goes.
class DefinitionChange {
 public:
  explicit DefinitionChange(AccessChecks& access)
      : access_(access), allowed_(access.may_change_definitions()) {}
  ~DefinitionChange() {
    if (allowed_) access_.release_design_lock();
  }
  DefinitionChange(const DefinitionChange&) = delete;
  DefinitionChange& operator=(const DefinitionChange&) = delete;
  bool allowed() const { return allowed_; }

 private:
  AccessChecks& access_;
  bool allowed_;
};

// Allows everything (tools and tests that work without passwords).
class NoAccessChecks final : public AccessChecks {
 public:
  bool may_change_definitions() override { return true; }
  void release_design_lock() override {}
  bool may_change_data() override { return true; }
};

}  // namespace zq

#endif  // ZQ_CONSOLE_ACCESS_CHECKS_H_
