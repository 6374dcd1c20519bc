// The national settings of a database written back where the national
// settings editor keeps them: the database settings record (root 3,
// element 6; bytes 5 decimal point, 6 thousands separator, 7 date order, 8
// time order, the other bytes as stored) and the month names (root 3,
// element 5, 37 bytes: the count 36, then twelve names of three letters).

#ifndef ZQ_UTILITIES_NATIONAL_SETTINGS_STORE_H_
#define ZQ_UTILITIES_NATIONAL_SETTINGS_STORE_H_

#include "storage/object_store.h"
#include "values/national_settings.h"

namespace zq {

void store_national_settings(ObjectStore& structure, const NationalSettings& settings);

}  // namespace zq

#endif  // ZQ_UTILITIES_NATIONAL_SETTINGS_STORE_H_
