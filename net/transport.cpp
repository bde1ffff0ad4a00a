#include "net/transport.h"

#include "net/easy_handle.h"
#include "net/multipart_form.h"
#include "net/url_text.h"

namespace orvu {
namespace {

long ResponseCode(CURL* handle) {
  long status = 200;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// One GET on a fresh handle; `take` sees every piece with the handle.
template <typename Take>
TransferResult PerformGet(const std::string& url, Take take) {
  EasyHandle handle(curl_easy_init());
  if (!handle) return TransferResult::Failed;
  const std::string escaped = EscapeForTransport(url);
  PieceSink sink = [&](std::string_view piece) { return take(handle.get(), piece); };
  ApplyTransferOptions(handle.get(), escaped, Transport::kGetTimeout, sink);
  curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
  return ResultOf(curl_easy_perform(handle.get()));
}

Answer Collect(const std::string& url, bool onlyStatus200) {
  Answer answer;
  answer.result = PerformGet(url, [&](CURL* handle, std::string_view piece) {
    if (!answer.bodyArrived) {
      answer.bodyArrived = true;
      answer.status = ResponseCode(handle);
    }
    if (onlyStatus200 && answer.status != 200) return false;
    answer.body.append(piece);
    return true;
  });
  return answer;
}

}  // namespace

Answer Transport::Get(const std::string& url) {
  std::lock_guard transfer(transferLock_);
  return Collect(url, /*onlyStatus200=*/true);
}

Answer Transport::GetAnyStatus(const std::string& url) {
  std::lock_guard transfer(transferLock_);
  return Collect(url, /*onlyStatus200=*/false);
}

TransferResult Transport::GetStreamed(const std::string& url, const PieceSink& sink) {
  std::lock_guard transfer(transferLock_);
  return PerformGet(url, [&sink](CURL*, std::string_view piece) { return sink(piece); });
}

TransferResult Transport::PostForm(const std::string& url, const std::string& suggestionText,
                                   std::string_view fileData, const std::string& fileName) const {
  // Declared in this order so that the handle goes first, then what it used.
  HeaderList headers(curl_slist_append(nullptr, "Content-Type:multipart/form-data"));
  FilePartReader reader{fileData};
  MimeForm form;
  EasyHandle handle(curl_easy_init());
  if (!handle) return TransferResult::Failed;
  form.reset(curl_mime_init(handle.get()));
  if (!headers || !form || !AddSuggestionParts(form.get(), suggestionText, fileName, reader)) {
    return TransferResult::Failed;
  }
  PieceSink discard = [](std::string_view) { return true; };
  ApplyTransferOptions(handle.get(), url, kPostTimeout, discard);
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle.get(), CURLOPT_MIMEPOST, form.get());
  const TransferResult result = ResultOf(curl_easy_perform(handle.get()));
  return result == TransferResult::HostNotResolved ? TransferResult::Failed : result;
}

}  // namespace orvu
