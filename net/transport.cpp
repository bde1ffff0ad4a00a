#include "net/transport.h"

#include <algorithm>

#include "net/easy_handle.h"
#include "net/easy_options.h"
#include "net/multipart_form.h"
#include "net/proxy_route.h"
#include "net/transfer_options.h"
#include "net/transfer_loop.h"
#include "net/url_text.h"

namespace orvu {
namespace {

long ResponseCode(CURL* handle) {
  long status = 200;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// One GET on a fresh handle of at most `maxBytes` of body; `take` sees
// every piece with the handle. `finalStatus`, when given, receives the
// status of the last response (0 without one), `refusedTunnel` the status
// with which a proxy refused the tunnel to the service (0: none did).
template <typename Take>
TransferResult PerformGet(TransferEnd& end, TransferKind kind, const std::string& url,
                          std::size_t maxBytes, Take take, long* finalStatus = nullptr,
                          long* refusedTunnel = nullptr) {
  EasyHandle handle(curl_easy_init());
  if (!handle) return TransferResult::Failed;
  const std::string escaped = EscapeForTransport(url);
  TransferGuard guard([&](std::string_view piece) { return take(handle.get(), piece); }, maxBytes);
  EasyOptions options(handle.get());
  options.Set(CURLOPT_HTTPGET, 1L);
  const CURLcode set = ApplyTransferOptions(handle.get(), escaped, Transport::kGetTimeout, guard);
  const CURLcode code = PerformRouted(end, kind, handle.get(), "GET", escaped, guard.origin,
                                      Transport::kGetTimeout, set != CURLE_OK ? set : options.Result());
  const TransferResult result = ResultOf(code);
  if (finalStatus) *finalStatus = ResponseCode(handle.get());
  if (refusedTunnel) *refusedTunnel = TunnelRefusal(handle.get());
  return result;
}

Answer Collect(TransferEnd& end, TransferKind kind, const std::string& url, bool onlyStatus200) {
  Answer answer;
  bool ended = false;  // a zero byte came: the text ends there
  long finalStatus = 0;
  long refusedTunnel = 0;
  auto take = [&](CURL* handle, std::string_view piece) {
    if (!answer.bodyArrived) {
      answer.bodyArrived = true;
      answer.status = ResponseCode(handle);
    }
    if (onlyStatus200 && answer.status != 200) return false;
    if (!ended) {
      const std::string_view text = UpToFirstZero(piece);
      ended = text.size() < piece.size();
      answer.body.append(text);
    }
    return true;
  };
  answer.result = PerformGet(end, kind, url, kMaxAnswerBytes, take, &finalStatus, &refusedTunnel);
  // A proxy's refusal of the tunnel is its answer with that status, as
  // when it refuses a plain request.
  if (refusedTunnel != 0 && !answer.bodyArrived) {
    answer.bodyArrived = true;
    answer.status = refusedTunnel;
  }
  // A body-less answer never reaches `take`: its status is known only now.
  // A transfer that failed (a redirect not followed among them) has none.
  if (!answer.bodyArrived && answer.result == TransferResult::Ok && finalStatus != 0) {
    answer.status = finalStatus;
  }
  if (onlyStatus200 && answer.Rejected()) answer.result = TransferResult::Failed;
  return answer;
}

}  // namespace

Answer Transport::Get(const std::string& url, TransferKind kind) {
  return Collect(end_, kind, url, /*onlyStatus200=*/true);
}

Answer Transport::GetAnyStatus(const std::string& url) {
  return Collect(end_, TransferKind::Read, url, /*onlyStatus200=*/false);
}

TransferResult Transport::Download(const std::string& url, const PieceSink& sink,
                                   std::size_t maxBytes) {
  long status = 0;
  const TransferResult result = PerformGet(
      end_, TransferKind::Read, url, maxBytes,
      [&sink](CURL* handle, std::string_view piece) {
        return ResponseCode(handle) == 200 && sink(piece);
      },
      &status);
  if (result == TransferResult::Ok && status != 200) return TransferResult::Failed;
  return result;
}

std::string_view UpToFirstZero(std::string_view piece) {
  return piece.substr(0, std::min(piece.find('\0'), piece.size()));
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
  // The body goes to no other server.
  TransferGuard guard([](std::string_view) { return true; }, kMaxAnswerBytes, true);
  const CURLcode set = ApplyTransferOptions(handle.get(), url, kPostTimeout, guard);
  EasyOptions options(handle.get());
  options.Set(CURLOPT_HTTPHEADER, headers.get()).Set(CURLOPT_MIMEPOST, form.get());
  const CURLcode code = PerformRouted(end_, TransferKind::Write, handle.get(), "POST", url,
                                      guard.origin, kPostTimeout,
                                      set != CURLE_OK ? set : options.Result());
  const TransferResult result = ResultOf(code);
  return result == TransferResult::HostNotResolved ? TransferResult::Failed : result;
}

}  // namespace orvu
