// The panel's embedded browser: a WebKitWebView that shows the services'
// sign-in and payment pages and passes every address it is about to open to
// NetSDK_GetUrl, which recognises the pages' hand-off addresses.
#ifndef MEMBER_PANEL_BROWSER_H
#define MEMBER_PANEL_BROWSER_H

#include <gtk/gtk.h>
#include <orvumember/netsdk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace panel {

struct BrowserEvents {
  // A hand-off address reached (NetSDK_GetUrl's kind and its "<?>" payload);
  // returns whether the page behind it may be shown.
  std::function<bool(_MSG_BROWSER kind, const NetWideString& payload)> handOff;
  std::function<void(const std::string& uri)> loaded;
  std::function<void(const std::string& uri, const std::string& reason)> failed;
};

class Browser {
 public:
  // `trustedCaFile`: a certificate authority, besides the system's, whose
  // certificates the pages may present (the development services'); empty
  // for none.
  Browser(BrowserEvents events, std::string trustedCaFile);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  GtkWidget* Widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* View() const { return view_; }
  void Open(const std::string& uri);
  // Waits for a running NetSDK_GetUrl and passes no further address to the
  // library (before NetSDK_CleanUp); later navigations are refused.
  void StopResolving();
  // The page last loaded without failure; empty while a load runs.
  const std::string& LoadedUri() const { return loadedUri_; }
  // Runs a script in the page and hands its result, as text, to `done`
  // (nullopt: the script failed).
  void RunScript(const std::string& script,
                 std::function<void(std::optional<std::string>)> done);

 private:
  struct Navigation;
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                 gpointer self);
  static void ResolveOnWorker(gpointer navigation, gpointer self);
  static gboolean FinishOnMainLoop(gpointer navigation);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
  static gboolean OnTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                              gpointer self);

  BrowserEvents events_;
  std::string trustedCaFile_;
  WebKitWebView* view_;
  GThreadPool* resolver_;  // one thread: NetSDK_GetUrl calls never overlap
  int resolving_ = 0;
  bool loadFailed_ = false;
  std::string loadedUri_;
};

}  // namespace panel

#endif
