/*
 * Runs the services program as a child process and reports through callbacks when it is up or has
 * ended. Start spawns it and hands its stdout to a heap-allocated LineReader, which reads
 * asynchronously, reports the outcome once and deletes itself. Stop and the destructor both send
 * SIGTERM, but Stop waits through the GLib main loop while the destructor blocks.
 */
#include "services_process.h"

#include <csignal>
#include <memory>

namespace panel {

// Reads the services' output line by line until they name their last
// address; the reader outlives nothing but the process's output stream.
struct ServicesProcess::LineReader {
  GDataInputStream* lines;
  std::function<void(bool)> ready;

  static void Next(LineReader* reader) {
    g_data_input_stream_read_line_async(reader->lines, G_PRIORITY_DEFAULT, nullptr, &LineReader::OnLine, reader);
  }
  static void OnLine(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* reader = static_cast<LineReader*>(data);
    gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(stream), result, nullptr, nullptr);
    if (line == nullptr) {  // the output ended before the services were up
      reader->Finish(false);
      return;
    }
    const bool up = g_str_has_prefix(line, "reader:");
    g_free(line);
    if (up) {
      reader->Finish(true);
    } else {
      Next(reader);
    }
  }
  // Ends the reader's life. The callback is moved to a local first so that it can still be called
  // once the object is gone; callers must not touch the reader afterwards.
  void Finish(bool ok) {
    auto done = std::move(ready);
    g_object_unref(lines);
    delete this;
    done(ok);
  }
};

ServicesProcess::ServicesProcess(std::string program, std::string dataDir)
    : program_(std::move(program)), dataDir_(std::move(dataDir)) {}

ServicesProcess::~ServicesProcess() {
  // Null when Start was not called or failed, or when Stop has taken the process over.
  if (process_ == nullptr) return;
  g_subprocess_send_signal(process_, SIGTERM);
  g_subprocess_wait(process_, nullptr, nullptr);
  g_object_unref(process_);
}

void ServicesProcess::Start(std::function<void(bool)> ready) {
  const char* argv[] = {program_.c_str(), "--data", dataDir_.c_str(), "--quiet", nullptr};
  GError* error = nullptr;
  process_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  if (process_ == nullptr) {
    g_printerr("member-panel: cannot start %s: %s\n", program_.c_str(), error->message);
    g_error_free(error);
    ready(false);
    return;
  }
  auto* reader = new LineReader{g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_)), std::move(ready)};
  LineReader::Next(reader);
}

void ServicesProcess::Stop(std::function<void()> stopped) {
  if (process_ == nullptr) {
    stopped();
    return;
  }
  GSubprocess* process = process_;
  // Cleared before the wait, so that a later Start can store a new child and the destructor does
  // not signal this one again; the wait callback now releases the reference.
  process_ = nullptr;
  g_subprocess_send_signal(process, SIGTERM);
  auto* done = new std::function<void()>(std::move(stopped));
  g_subprocess_wait_async(
      process, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
        g_object_unref(source);
        (*done)();
      },
      done);
}

}  // namespace panel
