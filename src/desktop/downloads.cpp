/*
 * Saves blob downloads under a free name and reports how each one ended. A started download passes
 * the address check, then gets one DownloadState shared by its three signal handlers. Choosing the
 * destination reserves an empty file on disk and stores its path there. A non-empty path means the
 * outcome is still to be reported, so a failure clears it before "finished" runs. "finished" comes
 * last in either case, and its connection owns the state.
 */
#include "desktop/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "helpers/text.hpp"

namespace vantaro::desktop {

namespace {

constexpr std::string_view kPageBlob = "blob:app://localhost/";
// More numbered tries than anyone keeps copies of one file.
constexpr int kMaxNumbered = 9999;

struct DownloadState {
  DownloadDone done;
  std::string suggested;  // the name the page asked for
  std::string path;       // the reserved file, once chosen
};

// No file for the download: the page hears of the failure, and the
// cancellation's "failed" and "finished" then report nothing more.
void refuse(WebKitDownload* download, DownloadState* state) {
  // Cleared before the cancel, since both later handlers test the path to decide whether to
  // report.
  state->path.clear();
  if (state->done) state->done(state->suggested, "", false);
  webkit_download_cancel(download);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  state->suggested = suggested != nullptr ? suggested : "";
  // Creating the file now, not just picking a name, keeps two downloads running at once from
  // settling on the same path.
  auto reserved = reserve_download_file(download_folder(), download_base_name(state->suggested));
  if (!reserved) {
    g_printerr("download refused: %s\n", reserved.error().c_str());
    refuse(download, state);
    return TRUE;
  }
  state->path = *reserved;
  gchar* uri = g_filename_to_uri(state->path.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    ::unlink(state->path.c_str());
    refuse(download, state);
    return TRUE;
  }
  // The file is the empty one just created for this download, so writing
  // over it overwrites nothing of the user's.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_finished(WebKitDownload*, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  if (state->path.empty() || !state->done) return;
  state->done(state->suggested, state->path, true);
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  if (state->path.empty()) return;
  // Remove what was reserved (or partly written); "finished" follows and
  // then reports nothing.
  ::unlink(state->path.c_str());
  if (state->done) state->done(state->suggested, state->path, false);
  state->path.clear();
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  const auto* done = static_cast<const DownloadDone*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // Checked before any state exists, so a download cancelled here is never reported through the
  // callback.
  if (uri == nullptr || !is_page_blob(uri)) {
    webkit_download_cancel(download);
    return;
  }
  // The state holds its own copy of the callback, so it does not depend on the one owned by the
  // context's connection.
  auto* state = new DownloadState{*done, {}, {}};
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  // Only this connection frees the state; a second destroy notify on the other two would delete it
  // twice.
  g_signal_connect_data(download, "finished", G_CALLBACK(on_finished), state,
                        [](gpointer p, GClosure*) { delete static_cast<DownloadState*>(p); }, static_cast<GConnectFlags>(0));
}

}  // namespace

bool is_page_blob(std::string_view uri) { return uri.substr(0, kPageBlob.size()) == kPageBlob; }

std::string download_base_name(std::string_view suggested) {
  // Hidden characters go first, so one standing before a leading dot cannot keep that dot from
  // being stripped below.
  const std::string visible = helpers::without_hidden_characters(suggested);
  std::string_view base = visible;
  // Both separators count on any platform: "a/b\..c.txt" is cut to "..c.txt" and ends as "c.txt",
  // while ".." leaves nothing and becomes "attachment".
  const auto slash = base.find_last_of("/\\");
  if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
  while (!base.empty() && base.front() == '.') base.remove_prefix(1);
  return base.empty() ? "attachment" : std::string(base);
}

std::string numbered_name(const std::string& name, int n) {
  const std::string number = " (" + std::to_string(n) + ")";
  const auto dot = name.find_last_of('.');
  // A dot at position 0 starts a name, not an extension: ".profile" becomes ".profile (1)", while
  // "a.tar.gz" with 2 becomes "a.tar (2).gz".
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

std::string download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder != nullptr && g_file_test(folder, G_FILE_TEST_IS_DIR)) return folder;
  return g_get_home_dir();
}

Result<std::string> reserve_download_file(const std::string& folder, const std::string& name) {
  for (int n = 0; n <= kMaxNumbered; ++n) {
    const std::string candidate = n == 0 ? name : numbered_name(name, n);
    gchar* joined = g_build_filename(folder.c_str(), candidate.c_str(), nullptr);
    std::string path(joined);
    g_free(joined);
    // O_EXCL makes the existence test and the creation one step, and a symbolic link at the path
    // counts as taken.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another number; other errors, such as a missing folder, end the
    // search at once.
    if (errno != EEXIST) return Err("cannot create " + path + ": " + std::strerror(errno));
  }
  return Err("no free name for " + name + " in " + folder);
}

void handle_downloads(WebKitWebContext* context, DownloadDone done) {
  // Lives on the heap because downloads start long after this call returns; it is freed with the
  // signal connection.
  auto* owned = new DownloadDone(std::move(done));
  g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started), owned,
                        [](gpointer p, GClosure*) { delete static_cast<DownloadDone*>(p); }, static_cast<GConnectFlags>(0));
}

}  // namespace vantaro::desktop
