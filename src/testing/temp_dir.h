// A fresh temporary directory on the real file system, removed with its
// contents when the object goes.

#ifndef ZQ_TESTING_TEMP_DIR_H_
#define ZQ_TESTING_TEMP_DIR_H_

#include <string>

namespace zq::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path()/name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace zq::testing

#endif  // ZQ_TESTING_TEMP_DIR_H_
