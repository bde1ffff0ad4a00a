// The member panel: the library's host window and the GTK window that shows
// what the library reports. Every outcome arrives as a message on the host
// window, received in GLib's main loop, and is shown as it came.
#ifndef MEMBER_PANEL_PANEL_H
#define MEMBER_PANEL_PANEL_H

#include <gtk/gtk.h>
#include <orvumember/netsdk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser.h"
#include "host_window.h"

namespace panel {

// The widgets a person uses, named so that the scripted run can use them too.
struct Controls {
  GtkWidget* window;
  GtkEntry* email;
  GtkEntry* password;
  GtkEntry* nickname;
  GtkWidget* signIn;
  GtkWidget* registerAccount;
  GtkWidget* checkEmail;
  GtkWidget* signOut;
  GtkEntry* code;
  GtkEntry* newPassword;
  GtkWidget* sendCode;
  GtkWidget* resetPassword;
  GtkWidget* qqSignIn;
  GtkWidget* weixinSignIn;
  GtkWidget* buyMembership;
  GtkEntry* feedbackText;
  GtkEntry* feedbackContact;
  GtkFileChooser* attachment;
  GtkWidget* sendFeedback;
  // What the panel shows.
  GtkLabel* status;
  GtkLabel* userId;
  GtkLabel* userName;
  GtkImage* avatar;
  GtkLabel* avatarNote;
  GtkLabel* userRecord;
  GtkLabel* membership;
  GtkLabel* watch;
  GtkLabel* feedbackState;
  GtkLabel* rewards;
  GtkLabel* pageAddress;
  GtkTextView* messageLog;
};

class Panel {
 public:
  struct Options {
    std::string trustedCaFile;  // see Browser
  };
  explicit Panel(Options options);
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  bool Started() const { return host_ && host_->ok(); }
  const Controls& Widgets() const { return controls_; }
  Browser& WebBrowser() { return *browser_; }
  // The window procedure: public so that the scripted run can hand the
  // panel odd messages of its own making.
  void OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  // Called after every message and every browser event, for the scripted run.
  void SetChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }
  // Stops the library (keeping the window answering while it shuts down).
  void Shutdown();

 private:
  void BuildWindow();
  void Connect(GtkWidget* button, void (Panel::*action)());
  void Later(std::function<void()> work);  // after the message in hand
  void ShowStatus(const std::string& text, bool failure = false);
  void Log(const std::string& line);
  void SignedIn(const std::string& userId, const std::string& name, const std::string& how);
  void SignedOut(const std::string& why);
  void RequestRecords();

  void OnAccountAnswer(std::uint32_t message, const NetChar* text);
  void OnRecord(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  void OnWebPage(const NetChar* text, std::intptr_t kind);
  void OnFeedback(std::intptr_t stage);
  bool OnHandOff(_MSG_BROWSER kind, const NetWideString& payload);  // took the result
  void ShowRewards();

  void DoSignIn();
  void DoRegister();
  void DoCheckEmail();
  void DoSignOut();
  void DoSendCode();
  void DoResetPassword();
  void DoQqSignIn();
  void DoWeixinSignIn();
  void DoBuyMembership();
  void DoSendFeedback();

  NetChar title_[32] = u"OrvuMember member panel";
  Options options_;
  Controls controls_{};
  std::unique_ptr<HostWindow> host_;
  std::unique_ptr<Browser> browser_;
  std::function<void()> changed_;
  bool libraryStarted_ = false;
  std::string userId_;
  std::string watchedUser_;
  std::vector<std::string> logLines_;
};

}  // namespace panel

#endif
