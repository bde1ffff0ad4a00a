// A new empty folder under the temporary folder (TMPDIR, else /tmp) for one
// test, removed with everything in it when the object goes.
#ifndef ORVU_TESTS_SCRATCH_FOLDER_H
#define ORVU_TESTS_SCRATCH_FOLDER_H

#include <filesystem>
#include <string>

namespace orvu::testing {

class ScratchFolder {
 public:
  // `prefix` starts the folder's name: "<temporary folder>/<prefix>-XXXXXX".
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }  // empty when none could be made

 private:
  std::filesystem::path path_;
};

}  // namespace orvu::testing

#endif
