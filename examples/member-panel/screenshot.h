// PNG pictures of the panel's window, for the scripted run.
#ifndef MEMBER_PANEL_SCREENSHOT_H
#define MEMBER_PANEL_SCREENSHOT_H

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace panel {

// Saves the window as a PNG at `path` once it shows more than one colour,
// the web view's area too when `page` is given. WebKit puts a new page on
// the screen up to a second after it has loaded, so the view's area is
// painted from WebKit's own rendering of the page. Tries every 50 ms for a
// few seconds. `done` gets whether a picture that shows the panel was
// written and what it shows.
void SaveWindowPicture(GtkWidget* window, WebKitWebView* page, const std::string& path,
                       std::function<void(bool saved, const std::string& detail)> done);

}  // namespace panel

#endif
