/*
 * Makes a uniquely named folder with mkdtemp and removes it on destruction; if creation fails,
 * path_ stays empty and nothing is removed.
 */
#include "tests/support/scratch_folder.h"

#include <stdlib.h>

#include <vector>

namespace orvu::testing {

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);  // TMPDIR, else /tmp
  if (error) base = "/tmp";
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated buffer.
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  if (mkdtemp(text.data()) != nullptr) path_ = text.data();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvu::testing
