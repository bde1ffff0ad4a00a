// The two parts of a feedback upload.
#ifndef ORVU_NET_MULTIPART_FORM_H
#define ORVU_NET_MULTIPART_FORM_H

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace orvu {

// Hands libcurl the file part straight from the caller's buffer.
struct FilePartReader {
  std::string_view bytes;
  std::size_t position = 0;

  static std::size_t Read(char* out, std::size_t size, std::size_t count, void* user);
  // A followed redirect that keeps the method sends the body again.
  static int Seek(void* user, curl_off_t offset, int origin);
};

// "SuggestText" (copied up to its first zero byte) and "FileData" (read
// through `reader`, which must outlive the transfer).
bool AddSuggestionParts(curl_mime* form, const std::string& text, const std::string& fileName,
                        FilePartReader& reader);

}  // namespace orvu

#endif
