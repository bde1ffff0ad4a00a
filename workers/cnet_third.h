// CNet_Third: QQ and WeChat login and the avatar download.
#ifndef ORVU_WORKERS_CNET_THIRD_H
#define ORVU_WORKERS_CNET_THIRD_H

#include <optional>
#include <string>

#include "codec/text_convert.h"
#include "workers/worker.h"

namespace orvu {

// The QQ/WeChat login query: the external-login block, the authorize
// answer as received, product, flag.
std::string ExternalLoginQuery(const std::string& authorizeAnswer);

class CNet_Third {
 public:
  explicit CNet_Third(const GroupSetUp& setUp) : worker_(setUp) {}

  // Queues one login and returns at once. The way goes with the login, so a
  // login started later cannot change the kind of one still waiting or
  // running; logins run one after another.
  void StartLogin(THIRD_LOGIN_WAY way);

  // Where the picture of `userId` is stored: the avatar folder, then the
  // MD5 of the user id and ".jpg". Nothing is created. nullopt when the
  // application-data folder is unknown.
  static std::optional<WideString> AvatarPath(const std::string& userId);

  // Fetches the picture at `pictureAddress` (http or https only) into the
  // avatar file of `userId`, creating the avatar folder as needed, on the
  // calling thread; it never waits for a login of this worker.
  // Only a 200 answer of at most kMaxPictureBytes is stored: it is written
  // to a temporary file beside the picture and renamed into place once
  // whole. Returns the file's path, or an empty text when the file could
  // not be written or the transfer failed; nothing new is left in the
  // folder then, and an earlier picture of the user stays as it was.
  WideString DownloadAvatar(const std::string& pictureAddress, const std::string& userId);
  static constexpr std::size_t kMaxPictureBytes = 4 * 1024 * 1024;

 private:
  // The login query carries over from one login to the next: a body-less
  // authorize answer leaves the one built from the previous answer. Used
  // only on the worker's thread.
  std::string loginQuery_;
  Worker worker_;  // last: ended first, before anything it uses goes
};

}  // namespace orvu

#endif
