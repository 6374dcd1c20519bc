// What calculations need from the layers above them. The panels layer
// gives field values and follows links, the report run gives its
// variables, the console shows messages; each implements one of these
// interfaces and hands it to the evaluator (or the compiler).

#ifndef ZQ_CALC_CALC_SERVICES_H_
#define ZQ_CALC_CALC_SERVICES_H_

#include <cstdint>
#include <span>
#include <vector>

#include "calc/calc_value.h"

namespace zq {

// Field values of the current record of the current panel.
class CalcFields {
 public:
  virtual ~CalcFields() = default;

  // The value of the field `path` names, into `out`: with two bytes, the
  // second is a field of the current panel; a longer path first follows
  // link fields from the current record to the first linked record and
  // names a field there (its layout is the field picker's). Text fields
  // give text; long-text fields a long text (a reference below
  // kOwnLongTextBase, such as the record's 24-bit text pointer, that
  // long_text() reads); number, date, time and integer fields a number
  // (integers with implied decimals through decimal_from_int32). A derived
  // field is evaluated in turn (a nested evaluation of the same
  // evaluator). False when the field cannot be found: the calculation then
  // reads an empty text.
  virtual bool field_value(std::span<const uint8_t> path, CalcValue& out) = 0;

  // The content stream of a long text that field_value() gave; empty when
  // it cannot be read.
  virtual std::vector<uint8_t> long_text(uint32_t reference) = 0;
};

// The variables of the running report.
class CalcReportVariables {
 public:
  virtual ~CalcReportVariables() = default;
  // Report variable n (1..255) with its stored value and type; false when
  // there is none. The evaluator keeps at most 80 bytes of it.
  virtual bool report_variable(int n, CalcValue& out) = 0;
};

// How compile errors and evaluation notices reach the user.
class CalcMessages {
 public:
  virtual ~CalcMessages() = default;
  // Shows short text `text` and waits for a key.
  virtual void message_and_wait(int text) = 0;
  // Shows screen `screen` in the message window, reads a key and closes
  // the window.
  virtual void message_then_close(int screen) = 0;
};

// Shows nothing: for batch work and tests that do not look.
class QuietCalcMessages final : public CalcMessages {
 public:
  void message_and_wait(int) override {}
  void message_then_close(int) override {}
};

}  // namespace zq

#endif  // ZQ_CALC_CALC_SERVICES_H_
