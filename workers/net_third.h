// CNet_Third: QQ and WeChat login and the avatar download.
#ifndef ORVU_WORKERS_NET_THIRD_H
#define ORVU_WORKERS_NET_THIRD_H

#include <optional>
#include <string>

#include "codec/text_convert.h"
#include "net/curl_wrapper.h"
#include "platform/platform.h"
#include "sdk/notify.h"
#include "workers/operation_queue.h"

namespace orvu {

class CNet_Third : public CCurlWrapper {
 public:
  struct Notifiers {
    Notifier failed = nullptr;   // 34568
    Notifier webpage = nullptr;  // 34572
  };

  CNet_Third() = default;
  ~CNet_Third() override;
  void SetNotifiers(const Notifiers& notifiers) { notifiers_ = notifiers; }

  // Queues one login and returns at once. The way goes with the login, so a
  // login started later cannot change the kind of one still waiting or
  // running; logins run one after another.
  void StartLogin(THIRD_LOGIN_WAY way);
  // The clean-up has begun: drops the logins still waiting and starts no
  // more; the running one goes on and reports.
  void StopStartingOperations() { logins_.Stop(); }

  // Where the picture of `userId` is stored: the avatar folder, then the
  // MD5 of the user id and ".jpg". Nothing is created. nullopt when the
  // application-data folder is unknown.
  static std::optional<WideString> AvatarPath(const std::string& userId);

  // Fetches the picture at `pictureAddress` (http or https only) into the
  // avatar file of `userId`, creating the avatar folder as needed, on the
  // calling thread. Returns the file's path, or an empty text when the
  // file could not be written or the transfer failed; the body is stored
  // whatever its HTTP status.
  WideString DownloadAvatar(const std::string& pictureAddress, const std::string& userId);

 private:
  void ExternalLogin(THIRD_LOGIN_WAY way);
  static std::string BuildAuthorizeQuery();
  void BuildExternalLoginQuery(const std::string& authorizeAnswer);
  void ReportLoginAnswer(std::intptr_t kind, const std::string& answer);

  static std::size_t WriteAvatarPiece(char* data, std::size_t size, std::size_t count,
                                      void* writeData);

  Notifiers notifiers_;
  // Built from the latest authorize answer and kept between logins; used
  // only by the queue's thread.
  std::string loginQuery_;
  // Open only during a download, under the transfer lock.
  platform::StdioFile avatarFile_;
  OperationQueue logins_;  // last: closed first, before anything it uses goes
};

}  // namespace orvu

#endif
