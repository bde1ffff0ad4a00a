/*
 * Saves a picture of a GTK window as a PNG, with a WebKit page painted in where its view sits. One
 * heap-allocated job travels through main loop callbacks: wait for a painted frame, draw the
 * window, fetch the page's rendering if its view is showing, then check that the result is more
 * than one flat colour. A blank result sends the job round again after a pause until its attempts
 * run out. Whichever step ends the job reports to the caller and frees it.
 */
#include "screenshot.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace panel {
namespace {

constexpr int kRetryMs = 50;
// Counts tries, not pauses: the 80th failure ends the job, after 79 pauses of 50 ms, plus whatever
// time painting and page rendering take.
constexpr int kAttempts = 80;  // 4 seconds

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct PictureJob {
  GtkWidget* window;
  WebKitWebView* page;
  std::string path;
  std::function<void(bool, const std::string&)> done;
  int attempts = 0;
  Surface drawing;  // the window, while the page's rendering is awaited
};

Surface DrawWindow(GtkWidget* window) {
  const int width = gtk_widget_get_allocated_width(window);
  const int height = gtk_widget_get_allocated_height(window);
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  cairo_t* cr = cairo_create(surface.get());
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  // Varied reads the pixels directly, so pending cairo drawing has to reach memory first.
  cairo_surface_flush(surface.get());
  return surface;
}

// Whether the rectangle holds more than one colour.
bool Varied(cairo_surface_t* surface, int x0, int y0, int width, int height) {
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Clips to the surface: x0 700 and width 200 on a surface 800 wide gives right = 800. A
  // rectangle left empty counts as not varied.
  const int right = std::min(x0 + width, cairo_image_surface_get_width(surface));
  const int bottom = std::min(y0 + height, cairo_image_surface_get_height(surface));
  if (data == nullptr || x0 < 0 || y0 < 0 || right <= x0 || bottom <= y0) return false;
  auto pixel = [&](int x, int y) {
    // RGB24 keeps each pixel in 32 bits with the top byte unused; the mask stops stray bits there
    // from passing as a second colour.
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
  };
  const std::uint32_t first = pixel(x0, y0);
  for (int y = y0; y < bottom; ++y) {
    for (int x = x0; x < right; ++x) {
      if (pixel(x, y) != first) return true;
    }
  }
  return false;
}

bool PageArea(PictureJob& job, int& x, int& y, int& width, int& height) {
  GtkWidget* view = GTK_WIDGET(job.page);
  if (job.page == nullptr || !gtk_widget_is_visible(view)) return false;
  if (!gtk_widget_translate_coordinates(view, job.window, 0, 0, &x, &y)) return false;
  width = gtk_widget_get_allocated_width(view);
  height = gtk_widget_get_allocated_height(view);
  // GTK gives a widget a 1 by 1 allocation until it is laid out, so that size means there is no
  // page area yet.
  return width > 1 && height > 1;
}

// Writes the picture, also one that shows too little (`shown` false), so
// that a failed run leaves something to look at.
void Finish(PictureJob* job, cairo_surface_t* surface, const std::string& detail, bool shown = true) {
  const bool saved = cairo_surface_write_to_png(surface, job->path.c_str()) == CAIRO_STATUS_SUCCESS;
  // The callback runs before the delete; callers must not touch the job once Finish returns.
  job->done(saved && shown, saved ? detail : "could not write " + job->path);
  delete job;
}

void Attempt(PictureJob* job);

// Another attempt in a moment; false when the attempts are used up.
bool AttemptLater(PictureJob* job) {
  if (++job->attempts >= kAttempts) return false;
  g_timeout_add(kRetryMs, [](gpointer data) -> gboolean {
    Attempt(static_cast<PictureJob*>(data));
    // Makes the timer fire once; a further retry adds its own.
    return G_SOURCE_REMOVE;
  }, job);
  return true;
}

void Retry(PictureJob* job, cairo_surface_t* surface, const std::string& lastly) {
  if (!AttemptLater(job)) Finish(job, surface, lastly, false);
}

// The page: WebKit renders it on request (the window's own drawing of the
// view lags behind a new page by up to a second), painted where the view
// sits in the window.
void PaintPageOver(PictureJob* job, Surface window) {
  // The snapshot callback gets a single pointer, so the window's drawing waits inside the job.
  job->drawing = std::move(window);
  webkit_web_view_get_snapshot(
      job->page, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* job = static_cast<PictureJob*>(data);
        Surface window = std::move(job->drawing);
        Surface page(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
        int x = 0, y = 0, width = 0, height = 0;
        // Measured again because the layout may have changed during the wait. A failed snapshot
        // gives a null page and leads to a retry.
        const bool placed = page && PageArea(*job, x, y, width, height);
        if (placed) {
          cairo_t* cr = cairo_create(window.get());
          cairo_set_source_surface(cr, page.get(), x, y);
          cairo_rectangle(cr, x, y, width, height);
          cairo_fill(cr);
          cairo_destroy(cr);
          cairo_surface_flush(window.get());
        }
        if (placed && Varied(window.get(), x, y, width, height)) {
          Finish(job, window.get(), "window with the page");
        } else {
          Retry(job, window.get(), "window; the page area stayed blank");
        }
      },
      job);
}

// Draws once the frame clock has painted: by then GTK has laid the window
// out again after whatever changed (drawing before that is refused).
void TryPicture(PictureJob* job) {
  Surface surface = DrawWindow(job->window);
  int x = 0, y = 0, width = 0, height = 0;
  if (PageArea(*job, x, y, width, height)) {
    PaintPageOver(job, std::move(surface));
    return;
  }
  if (Varied(surface.get(), 0, 0, cairo_image_surface_get_width(surface.get()),
             cairo_image_surface_get_height(surface.get()))) {
    Finish(job, surface.get(), "window");
  } else {
    Retry(job, surface.get(), "window, one colour only");
  }
}

void Attempt(PictureJob* job) {
  GdkWindow* window = gtk_widget_get_window(job->window);
  GdkFrameClock* clock = window ? gdk_window_get_frame_clock(window) : nullptr;
  if (clock == nullptr) {  // not shown yet
    if (!AttemptLater(job)) {
      // Nothing has been drawn, so this ending bypasses Finish and writes no file.
      job->done(false, "the window was never shown");
      delete job;
    }
    return;
  }
  struct AfterPaint {
    PictureJob* job;
    gulong handler = 0;
  };
  auto* wait = new AfterPaint{job};
  wait->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
                                     auto* wait = static_cast<AfterPaint*>(data);
                                     // Disconnecting on the first paint keeps later frames from
                                     // using the freed wait record.
                                     g_signal_handler_disconnect(clock, wait->handler);
                                     PictureJob* job = wait->job;
                                     delete wait;
                                     TryPicture(job);
                                   }), wait);
  // Requests a frame, since an idle window might not paint and the handler would keep waiting.
  gtk_widget_queue_draw(job->window);
}

}  // namespace

// Returns before the outcome is known: the first attempt can only schedule work, so done is called
// later from the main loop, once.
void SaveWindowPicture(GtkWidget* window, WebKitWebView* page, const std::string& path,
                       std::function<void(bool saved, const std::string& detail)> done) {
  Attempt(new PictureJob{window, page, path, std::move(done), 0, nullptr});
}

}  // namespace panel
