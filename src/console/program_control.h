// What the subsystems may ask of the running program: its orderly ends and
// the calibrated pause. The runtime implements it.

#ifndef ZQ_CONSOLE_PROGRAM_CONTROL_H_
#define ZQ_CONSOLE_PROGRAM_CONTROL_H_

namespace zq {

class ProgramControl {
 public:
  virtual ~ProgramControl() = default;
  // Closes the system file, clears the screen and ends the program.
  [[noreturn]] virtual void quit_program() = 0;
  // Marks the end the program is heading for as an end on an error:
  // whichever way it then comes (after the user's key, or Ctrl-Break
  // while the key is awaited), the exit status says that it failed.
  virtual void set_ending_on_error() = 0;
  // Waits `units` delay units of about 1/100 second each.
  virtual void pause(int units) = 0;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_PROGRAM_CONTROL_H_
