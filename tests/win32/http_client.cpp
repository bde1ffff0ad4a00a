/*
 * Performs one blocking GET through WinHTTP: it splits the URL, opens session, connection and
 * request in turn, sends, and then reads the status, the Location header and the body. A failure
 * before a response arrives returns the answer with status 0. The handles close themselves in
 * reverse order on every return.
 */
#include "http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <vector>

namespace orvu::win32test {
namespace {

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

}  // namespace

HttpAnswer HttpGet(const std::wstring& url) {
  HttpAnswer answer;
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer makes WinHttpCrackUrl point into url instead of copying.
  // Those parts are not zero-terminated, so the strings below are built with their lengths.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return answer;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // The query is split off as extra info and has to be joined again: for /pay?id=5 the parts are
  // /pay and ?id=5.
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  Internet session(WinHttpOpen(L"OrvuMemberTestHost/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return answer;
  Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return answer;
  const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  Internet request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
  if (!request) return answer;
  // Must be set before sending; otherwise WinHTTP would follow the redirect, and its status and
  // Location would be lost.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  if (secure) {
    // The development CA is not in Wine's store; the library checks the
    // certificate itself, this client only reads the pages.
    DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                   SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore);
  }
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    return answer;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  answer.status = status;
  DWORD locationBytes = 0;
  // Called without a buffer just to learn the size in bytes; a size left at 0 is taken as no
  // Location header.
  WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                      &locationBytes, WINHTTP_NO_HEADER_INDEX);
  if (locationBytes > 0) {
    // The size is in bytes while the buffer counts wide characters: 40 bytes give 20, plus one
    // that stays zero and ends the text.
    std::vector<wchar_t> location(locationBytes / sizeof(wchar_t) + 1, L'\0');
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                            location.data(), &locationBytes, WINHTTP_NO_HEADER_INDEX)) {
      answer.location = location.data();
    }
  }
  for (;;) {
    DWORD available = 0;
    // 0 bytes available marks the end of the body.
    if (!WinHttpQueryDataAvailable(request.get(), &available) || available == 0) break;
    std::string piece(available, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), piece.data(), available, &read) || read == 0) break;
    // Fewer bytes than were available may be read, so only the first read bytes of the piece are
    // kept.
    answer.body.append(piece.data(), read);
  }
  return answer;
}

}  // namespace orvu::win32test
