// Code 29 of a report body narrows or widens the destinations of the
// output that follows, within the report's own. With m the code's number
// n (n + 2 while the resident shell's print interface is present and n is
// below 3), the bits become
//
//   (current AND A[m]) OR (report's bits AND B[m]),  A = 3 7 5 7,
//                                                    B = 0 4 0 2
//
// and the screen when nothing would be left.
//
//   n  effect
//   0  the printer off
//   1  the printer back on, when the report prints
//   2  the file off
//   3  the file back on, when the report writes one

#ifndef ZQ_REPORTS_REPORT_DESTINATION_BITS_H_
#define ZQ_REPORTS_REPORT_DESTINATION_BITS_H_

namespace zq {

// The destination bits after code 29 with number `n`. A number outside
// 0..3, or one the shell's interface moves past the table, changes
// nothing.
int destinations_after_code_29(int current, int report_bits, int n,
                               bool shell_print_interface);

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_DESTINATION_BITS_H_
