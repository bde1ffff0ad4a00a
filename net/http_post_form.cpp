// CCurlWrapper::HttpPostForm: the multipart upload of feedback.
#include <algorithm>
#include <cstdio>

#include "net/curl_wrapper.h"
#include "net/easy_handle.h"

namespace orvu {
namespace {

// Hands libcurl the file part straight from the caller's buffer.
struct BufferReader {
  std::string_view bytes;
  // Never exceeds bytes.size(): Read advances by what is left at most, and Seek refuses larger
  // offsets. The subtraction in Read relies on this, as it would wrap around otherwise.
  std::size_t position = 0;

  // Copies as much as fits and moves on; returning 0 tells libcurl the part has ended. For
  // example, 10 bytes with room for 4 go out as 4, 4 and 2, then 0.
  static std::size_t Read(char* out, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<BufferReader*>(user);
    const std::size_t room = size * count;
    const std::size_t take = std::min(room, self->bytes.size() - self->position);
    std::copy_n(self->bytes.data() + self->position, take, out);
    self->position += take;
    return take;
  }

  // A followed redirect that keeps the method sends the body again.
  static int Seek(void* user, curl_off_t offset, int origin) {
    auto* self = static_cast<BufferReader*>(user);
    // The sign is tested before the cast, since a negative offset would become a huge unsigned
    // number. An offset equal to the size is accepted and makes the next Read return 0.
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::size_t>(offset) > self->bytes.size()) {
      return CURL_SEEKFUNC_FAIL;
    }
    self->position = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
  }
};

// Stops at the first libcurl call that fails. The part belongs to the form, so nothing needs
// freeing here on failure.
bool AddTextPart(curl_mime* form, const std::string& text) {
  curl_mimepart* part = curl_mime_addpart(form);
  return part && curl_mime_name(part, "SuggestText") == CURLE_OK &&
         curl_mime_type(part, "application/text") == CURLE_OK &&
         // Copied by libcurl, up to the first zero byte.
         curl_mime_data(part, text.c_str(), CURL_ZERO_TERMINATED) == CURLE_OK;
}

// Announces the size up front, so libcurl knows the part's length before reading it. Only the
// reader's address is stored: the reader must stay alive and in place until the transfer is over.
// The null argument is the free callback, left out because the caller owns the reader.
bool AddFilePart(curl_mime* form, const std::string& fileName, BufferReader& reader) {
  curl_mimepart* part = curl_mime_addpart(form);
  return part && curl_mime_name(part, "FileData") == CURLE_OK &&
         curl_mime_filename(part, fileName.c_str()) == CURLE_OK &&
         curl_mime_data_cb(part, static_cast<curl_off_t>(reader.bytes.size()),
                           &BufferReader::Read, &BufferReader::Seek, nullptr,
                           &reader) == CURLE_OK &&
         curl_mime_type(part, "application/binary") == CURLE_OK;
}

}  // namespace

std::int16_t CCurlWrapper::HttpPostForm(void* writeData, const std::string& url,
                                        const std::string& suggestionText,
                                        std::string_view fileData, const std::string& fileName,
                                        WriteFunction writeFunction) {
  // Declared in this order so that the handle goes first, then what it used.
  HeaderList headers(curl_slist_append(nullptr, "Content-Type:multipart/form-data"));
  BufferReader reader{fileData};
  MimeForm form;
  EasyHandle handle(curl_easy_init());
  if (!handle) return -1;
  // A form can only be made from an existing handle, yet must be destroyed after it, so it is
  // declared empty above and filled here.
  form.reset(curl_mime_init(handle.get()));
  if (!headers || !form || !AddTextPart(form.get(), suggestionText) ||
      !AddFilePart(form.get(), fileName, reader)) {
    return -1;
  }

  ApplyCommonOptions(handle.get(), kPostTimeout);
  // libcurl keeps only pointers to the header list and the form, so both must outlive the perform
  // call below.
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle.get(), CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, writeFunction);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, writeData);
  curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
  return MapPostResult(curl_easy_perform(handle.get()));
}

}  // namespace orvu
