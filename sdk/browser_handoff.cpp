#include "sdk/browser_handoff.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "net/url_origin.h"
#include "workers/current_user.h"

namespace orvu {
namespace {

constexpr NetChar kSeparator[] = NETSDK_TEXT("<?>");
constexpr std::size_t kSeparatorLength = std::size(kSeparator) - 1;

bool Contains(const WideString& text, const NetChar* marker) {
  return text.find(marker) != WideString::npos;
}

// The part behind the first `marker`; the whole text when there is none.
WideString After(const WideString& text, const NetChar* marker) {
  const std::size_t at = text.find(marker);
  if (at == WideString::npos) return text;
  return text.substr(at + std::char_traits<NetChar>::length(marker));
}

// The part before the first `marker`; the whole text when there is none.
WideString UpTo(const WideString& text, const NetChar* marker) {
  return text.substr(0, text.find(marker));
}

// A value cut from the front of `text` at its key's length, up to the first
// "&"; empty when the "&" comes before the value would start.
WideString ValueAt(const WideString& text, std::size_t keyLength) {
  const std::size_t end = std::min(text.find(NETSDK_TEXT('&')), text.size());
  if (end <= keyLength) return WideString();
  return text.substr(keyLength, end - keyLength);
}

void AppendPayloadField(WideString& payload, const WideString& field) {
  payload += field;
  payload += kSeparator;
}

}  // namespace

_MSG_BROWSER ClassifyBrowserAddress(const WideString& address) {
  // Closing changes nothing, so any page may ask for it.
  if (Contains(address, NETSDK_TEXT("#user_close"))) return MSG_BROWSER_CLOSE;
  _MSG_BROWSER kind = MSG_BROWSER_NONE;
  if (Contains(address, NETSDK_TEXT("user_paysuccess?"))) {
    kind = MSG_BROWSER_PAY_SUCCESS;
  } else if (Contains(address, NETSDK_TEXT("pcuser_qqmessage"))) {
    kind = MSG_BROWSER_QQ_LOGIN;
  } else if (Contains(address, NETSDK_TEXT("pcuser_weixinmessage"))) {
    kind = MSG_BROWSER_WEIXIN_LOGIN;
  }
  // A result counts only from the services' own pages: any page may
  // navigate to an address that carries a marker.
  if (kind != MSG_BROWSER_NONE && !IsTrustedHandoffAddress(WideToUtf8(address))) {
    return MSG_BROWSER_NONE;
  }
  return kind;
}

WideString TakeOverLoginResult(const WideString& address, std::size_t capacity,
                                CNet_Third* const downloader) {
  static const WideString kUserError = NETSDK_TEXT("user_error");
  const std::size_t start = address.find(NETSDK_TEXT("userinfo"));
  if (start == WideString::npos) return kUserError;
  WideString rest = address.substr(start);
  if (!Contains(rest, NETSDK_TEXT("&"))) return kUserError;

  // userinfo=ID&PICTURE&SKIPPED&REST, the last two percent-encoded UTF-8.
  const std::string userId = WideToAnsi(After(UpTo(rest, NETSDK_TEXT("&")), NETSDK_TEXT("=")));
  if (!AcceptsServiceUserId(userId)) return kUserError;
  rest = After(rest, NETSDK_TEXT("&"));
  const WideString picture = UpTo(rest, NETSDK_TEXT("&"));
  rest = Utf8ToWide(PercentDecode(WideToAnsi(After(rest, NETSDK_TEXT("&")))));
  rest = After(rest, NETSDK_TEXT("&"));

  // Decide what the avatar field can hold before anything changes: the
  // download's path is known in advance, and its failure only shortens it.
  WideString avatar;
  bool download = false;
  if (picture == NETSDK_TEXT("null")) {
    avatar = NETSDK_TEXT("orvu_Default_icon");
  } else if (downloader) {
    if (std::optional<WideString> path = CNet_Third::AvatarPath(userId)) {
      avatar = std::move(*path);
      download = true;
    }
  }
  const WideString wideUserId = AnsiToWide(userId);
  const std::size_t units =
      wideUserId.size() + rest.size() + avatar.size() + 3 * kSeparatorLength + 1;
  if (units > capacity) return kUserError;

  SignInServiceUser(userId);
  if (download) avatar = downloader->DownloadAvatar(WideToAnsi(picture), userId);

  WideString payload;
  AppendPayloadField(payload, wideUserId);
  AppendPayloadField(payload, rest);
  AppendPayloadField(payload, avatar);
  return payload;
}

WideString ReadPayPageAddress(const WideString& address) {
  // usertype=T&mealinfo=M&exp=E&userid=U&buyer_email=..., each value cut
  // at its key's length from the front of what is left.
  WideString rest;
  const std::size_t start = address.find(NETSDK_TEXT("usertype"));
  const std::size_t end = address.find(NETSDK_TEXT("&buyer_email"));
  if (start != WideString::npos && end != WideString::npos) {
    // Through the "&" that begins "&buyer_email", so the last value ends too.
    rest = end > start ? address.substr(start, end - start + 1) : address.substr(start);
  }

  WideString payload;
  if (Contains(rest, NETSDK_TEXT("usertype="))) {
    AppendPayloadField(payload, ValueAt(rest, 9));
    rest = After(rest, NETSDK_TEXT("&"));
  }
  if (Contains(rest, NETSDK_TEXT("mealinfo="))) {
    rest = AnsiToWide(Utf8ToAnsi(PercentDecode(WideToAnsi(rest))));
    AppendPayloadField(payload, ValueAt(rest, 9));
    rest = After(rest, NETSDK_TEXT("&"));
  }
  if (Contains(rest, NETSDK_TEXT("exp="))) {
    AppendPayloadField(payload, ValueAt(rest, 4));
    rest = After(rest, NETSDK_TEXT("&"));
  }
  if (Contains(rest, NETSDK_TEXT("userid="))) AppendPayloadField(payload, ValueAt(rest, 7));
  return payload;
}

}  // namespace orvu
