/*
 * Checks the copying of a program on real files in a temporary directory, with a patterned byte
 * array standing for the executable. The fixture writes that image and prepares translated
 * defaults; the tests then compare whole files with the image plus an encoded trailer. Write
 * failures come from a FaultEnv wrapped around the real environment, so the state left on disk can
 * be inspected through the plain one.
 */
#include "builders/program_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/fault_env.h"
#include "platform/posix_env.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class ProgramCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // An image of several copy chunks, not a multiple of one.
    image_.resize(200'003);
    // The i / 251 term keeps the pattern from repeating every 256 bytes. Bytes one 65,536-byte
    // chunk apart therefore differ, and a repeated or swapped chunk would show in the comparison.
    for (size_t i = 0; i < image_.size(); ++i)
      image_[i] = static_cast<uint8_t>(i * 7 + i / 251);
    write_all(program_, image_);
    translated_.cant_find = fixed_text("Introuvable", 20);
    translated_.decimal_point = ',';
    translated_.thousands_separator = '.';
  }
  // The exact bytes a copy should have: the bare image, then one trailer.
  Bytes image_plus(const ProgramDefaults& d) const {
    Bytes out = image_;
    const Bytes trailer = encode_defaults_trailer(d);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
  }

  PosixEnv env_;
  testing::TempDir dir_;
  // Declared after dir_, since members are initialized in this order and both paths are built from
  // it.
  const std::string program_ = dir_.file("zq26yu");
  const std::string copy_ = dir_.file("zqnu");
  Bytes image_;
  ProgramDefaults translated_;
};

TEST_F(ProgramCopy, ACopyIsTheImageWithItsTrailerAndACopyOfACopyKeepsOneTrailer) {
  ASSERT_TRUE(write_program_copy(env_, program_, copy_, translated_).ok());
  EXPECT_EQ(read_all(copy_), image_plus(translated_));
  struct stat st {};
  ASSERT_EQ(::stat(copy_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IXUSR, S_IXUSR) << "the copy can be run";
  const DecodedTrailer read = read_program_defaults(env_, copy_);
  ASSERT_EQ(read.kind, DecodedTrailer::Kind::kValid) << read.problem;
  EXPECT_EQ(read.defaults.cant_find, translated_.cant_find);
  EXPECT_EQ(read_program_defaults(env_, program_).kind, DecodedTrailer::Kind::kNone);

  // From the copy: the image again, with the new trailer in place of the old.
  ProgramDefaults fixed = read.defaults;
  fixed.run_mode = 1;
  fixed.fixed_database = true;
  const std::string second = dir_.file("zqru");
  ASSERT_TRUE(write_program_copy(env_, copy_, second, fixed).ok());
  // Had the first copy's trailer been kept as part of the image, this file would be longer by that
  // trailer.
  EXPECT_EQ(read_all(second), image_plus(fixed));
  EXPECT_FALSE(env_.file_exists(temporary_copy_path(second)));
}

TEST_F(ProgramCopy, AFailedBuildLeavesTheOldCopyAndNoTemporaryFile) {
  const Bytes old = {'o', 'l', 'd'};
  // Writes: four chunks of the image, then the trailer.
  for (const int nth : {1, 3, 5}) {
    write_all(copy_, old);
    // A new FaultEnv each round, so that nth counts from the start of this build.
    FaultEnv faults(env_);
    faults.fail_nth(FaultEnv::Operation::kWrite, nth, kDosDiskFull);
    const CopyOutcome outcome =
        write_program_copy(faults, program_, copy_, translated_);
    EXPECT_EQ(outcome.failure, CopyOutcome::Failure::kWrite) << "write " << nth;
    EXPECT_EQ(outcome.dos_error, kDosDiskFull);
    EXPECT_EQ(read_all(copy_), old) << "write " << nth;
    EXPECT_FALSE(env_.file_exists(temporary_copy_path(copy_))) << "write " << nth;
  }
  // A stop that left a temporary file behind does not hinder the next build.
  write_all(temporary_copy_path(copy_), Bytes(10, 'x'));
  ASSERT_TRUE(write_program_copy(env_, program_, copy_, translated_).ok());
  EXPECT_EQ(read_all(copy_), image_plus(translated_));
}

TEST_F(ProgramCopy, RefusesTheRunningProgramAndADirectoryItCannotCreateIn) {
  EXPECT_EQ(write_program_copy(env_, program_, program_, translated_).failure,
            CopyOutcome::Failure::kRunningProgram);
  EXPECT_EQ(read_all(program_), image_) << "the running program is untouched";

  // The program itself can be read here, so the build gets as far as creating the temporary file.
  const CopyOutcome missing =
      write_program_copy(env_, program_, dir_.file("gone/zqnu"), translated_);
  EXPECT_EQ(missing.failure, CopyOutcome::Failure::kCreate);
  EXPECT_NE(missing.dos_error, 0);

  const CopyOutcome unreadable =
      write_program_copy(env_, dir_.file("no-such-program"), copy_, translated_);
  EXPECT_EQ(unreadable.failure, CopyOutcome::Failure::kReadProgram);
  // The fixture and its directory are new for each test, so a file here could have come just from
  // the calls above.
  EXPECT_FALSE(env_.file_exists(copy_));
}

}  // namespace
}  // namespace zq
