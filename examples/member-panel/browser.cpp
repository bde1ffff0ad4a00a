#include "browser.h"

#include <memory>
#include <vector>

#include "texts.h"

namespace panel {

// One navigation on its way through NetSDK_GetUrl: decided on the resolver
// thread (the call may download the account's picture, which must not hold
// up the main loop and with it the library's messages), finished on the
// main loop.
struct Browser::Navigation {
  Browser* browser;
  WebKitPolicyDecision* decision;  // referenced until it is used or ignored
  bool newWindow;
  std::string uri;
  _MSG_BROWSER kind = MSG_BROWSER_NONE;
  NetWideString payload;
};

Browser::Browser(BrowserEvents events, std::string trustedCaFile)
    : events_(std::move(events)), trustedCaFile_(std::move(trustedCaFile)) {
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_object_ref_sink(view_);
  resolver_ = g_thread_pool_new(&Browser::ResolveOnWorker, this, 1, TRUE, nullptr);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&Browser::OnDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&Browser::OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&Browser::OnLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&Browser::OnTlsErrors), this);
}

Browser::~Browser() {
  StopResolving();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

void Browser::StopResolving() {
  if (resolver_ == nullptr) return;
  g_thread_pool_free(resolver_, FALSE, TRUE);  // waits for a running NetSDK_GetUrl
  resolver_ = nullptr;
  while (resolving_ > 0) g_main_context_iteration(nullptr, TRUE);
}

void Browser::Open(const std::string& uri) {
  loadedUri_.clear();
  webkit_web_view_load_uri(view_, uri.c_str());
}

gboolean Browser::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's own handling
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto* browser = static_cast<Browser*>(self);
  if (browser->resolver_ == nullptr) {
    webkit_policy_decision_ignore(decision);  // shutting down
    return TRUE;
  }
  auto* navigation = new Navigation{browser, WEBKIT_POLICY_DECISION(g_object_ref(decision)),
                                    type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                    uri ? uri : "", MSG_BROWSER_NONE, {}};
  ++browser->resolving_;
  g_thread_pool_push(browser->resolver_, navigation, nullptr);
  return TRUE;  // decided later, in FinishOnMainLoop
}

void Browser::ResolveOnWorker(gpointer data, gpointer) {
  auto* navigation = static_cast<Navigation*>(data);
  NetWideString address = ToWide(navigation->uri);
  std::vector<NetChar> buffer(NETSDK_GETURL_BUFFER_CAPACITY, 0);
  navigation->kind = NetSDK_GetUrl(address.data(), buffer.data());
  navigation->payload = NetWideString(buffer.data());
  g_idle_add(&Browser::FinishOnMainLoop, navigation);
}

gboolean Browser::FinishOnMainLoop(gpointer data) {
  std::unique_ptr<Navigation> navigation(static_cast<Navigation*>(data));
  Browser* browser = navigation->browser;
  --browser->resolving_;
  bool show = true;
  switch (navigation->kind) {
    case MSG_BROWSER_NONE:
      if (navigation->newWindow) {
        // A page asked for a window of its own: show it here instead.
        show = false;
        browser->Open(navigation->uri);
      }
      break;
    case MSG_BROWSER_CLOSE:
      show = false;  // "#user_close": the page is done with the browser
      break;
    default:
      break;
  }
  // A hand-off address carries its result; the page behind it only says
  // that it worked, so it is shown when the host took the result.
  if (navigation->kind != MSG_BROWSER_NONE && browser->events_.handOff) {
    show = browser->events_.handOff(navigation->kind, navigation->payload) && show;
  }
  if (show) {
    webkit_policy_decision_use(navigation->decision);
  } else {
    webkit_policy_decision_ignore(navigation->decision);
  }
  g_object_unref(navigation->decision);
  return G_SOURCE_REMOVE;
}

void Browser::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* browser = static_cast<Browser*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    browser->loadFailed_ = false;
    browser->loadedUri_.clear();
  } else if (event == WEBKIT_LOAD_FINISHED && !browser->loadFailed_) {
    // A failed load finishes too, for WebKit's error page: not a page of ours.
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || *uri == '\0') return;
    browser->loadedUri_ = uri;
    if (browser->events_.loaded) browser->events_.loaded(uri);
  }
}

gboolean Browser::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer self) {
  auto* browser = static_cast<Browser*>(self);
  browser->loadFailed_ = true;
  // A navigation this browser ignored on purpose (a hand-off, "#user_close")
  // is no failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  if (browser->events_.failed) browser->events_.failed(uri ? uri : "", error->message);
  return FALSE;  // WebKit shows its error page
}

gboolean Browser::OnTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags, gpointer self) {
  auto* browser = static_cast<Browser*>(self);
  browser->loadFailed_ = true;
  // Only a certificate that the configured authority signed for this very
  // host is let in, and only for that host.
  bool trusted = false;
  GSocketConnectable* identity = g_network_address_parse_uri(uri, 443, nullptr);
  if (!browser->trustedCaFile_.empty() && identity != nullptr) {
    GTlsCertificate* authority =
        g_tls_certificate_new_from_file(browser->trustedCaFile_.c_str(), nullptr);
    if (authority != nullptr) {
      trusted = g_tls_certificate_verify(certificate, identity, authority) == 0;
      g_object_unref(authority);
    }
  }
  if (identity != nullptr) g_object_unref(identity);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (trusted && parsed != nullptr && g_uri_get_host(parsed) != nullptr) {
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                      certificate, g_uri_get_host(parsed));
    browser->Open(uri);
  } else if (browser->events_.failed) {
    browser->events_.failed(uri ? uri : "", "the page's certificate is not trusted");
  }
  if (parsed != nullptr) g_uri_unref(parsed);
  return TRUE;
}

void Browser::RunScript(const std::string& script,
                        std::function<void(std::optional<std::string>)> done) {
  auto* callback = new std::function<void(std::optional<std::string>)>(std::move(done));
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
            static_cast<std::function<void(std::optional<std::string>)>*>(data));
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        std::optional<std::string> text;
        if (value != nullptr) {
          gchar* string = jsc_value_to_string(value);
          text = string ? string : "";
          g_free(string);
          g_object_unref(value);
        }
        (*done)(text);
      },
      callback);
}

}  // namespace panel
