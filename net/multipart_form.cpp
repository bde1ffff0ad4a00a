/*
 * Fills a caller's form with a text part and a file part. The file's bytes are not copied then:
 * during the transfer libcurl pulls them through Read and repositions with Seek, so the reader and
 * the bytes it views must last until the transfer ends.
 */
#include <algorithm>
#include <cstdio>

#include "net/multipart_form.h"

namespace orvu {

std::size_t FilePartReader::Read(char* out, std::size_t size, std::size_t count, void* user) {
  auto* self = static_cast<FilePartReader*>(user);
  const std::size_t room = size * count;
  // Cannot wrap around as long as `position` stays within `bytes`, which Read and Seek both
  // preserve. At the end `take` is 0, libcurl's sign that the part is complete.
  const std::size_t take = std::min(room, self->bytes.size() - self->position);
  std::copy_n(self->bytes.data() + self->position, take, out);
  self->position += take;
  return take;
}

int FilePartReader::Seek(void* user, curl_off_t offset, int origin) {
  auto* self = static_cast<FilePartReader*>(user);
  // Accepts absolute offsets from 0 up to and including the size; for 10 bytes, 10 passes and 11
  // fails.
  if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > self->bytes.size()) {
    return CURL_SEEKFUNC_FAIL;
  }
  self->position = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

namespace {

bool AddTextPart(curl_mime* form, const std::string& text) {
  curl_mimepart* part = curl_mime_addpart(form);
  return part && curl_mime_name(part, "SuggestText") == CURLE_OK &&
         curl_mime_type(part, "application/text") == CURLE_OK &&
         // Copied by libcurl, up to the first zero byte.
         curl_mime_data(part, text.c_str(), CURL_ZERO_TERMINATED) == CURLE_OK;
}

bool AddFilePart(curl_mime* form, const std::string& fileName, FilePartReader& reader) {
  curl_mimepart* part = curl_mime_addpart(form);
  return part && curl_mime_name(part, "FileData") == CURLE_OK &&
         curl_mime_filename(part, fileName.c_str()) == CURLE_OK &&
         curl_mime_data_cb(part, static_cast<curl_off_t>(reader.bytes.size()),
                           &FilePartReader::Read, &FilePartReader::Seek, nullptr,
                           &reader) == CURLE_OK &&
         curl_mime_type(part, "application/binary") == CURLE_OK;
}

}  // namespace

bool AddSuggestionParts(curl_mime* form, const std::string& text, const std::string& fileName,
                        FilePartReader& reader) {
  // The text part goes first, and the file part is tried only if that worked. After false the form
  // may already hold a part, so it is not fit to send.
  return AddTextPart(form, text) && AddFilePart(form, fileName, reader);
}

}  // namespace orvu
