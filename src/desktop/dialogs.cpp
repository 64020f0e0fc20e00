/*
 * Shows the GTK open, save and message dialogs from options the page sends as JSON. Options are
 * checked before any widget is made, and a mistake in them calls `done` at once, before the show
 * function returns. Otherwise the dialog is shown without waiting, and `done` is called later from
 * its response handler. The state needed until then sits on the heap and is freed by that handler.
 * A chosen file is registered with TextFiles before its path is reported, so the path is already
 * allowed when the page receives it.
 */
#include "desktop/dialogs.hpp"

#include <memory>
#include <string>
#include <utility>

namespace vantaro::desktop {

namespace {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::string title;
  std::string default_path;
  std::vector<FileFilter> filters;
};

// An absent key, null and "" all give an empty string, which the callers treat as not set. A value
// of another type is an error, not ignored.
Result<std::string> optional_text(const Json& options, const char* key) {
  if (!options.contains(key) || options[key].is_null()) return std::string();
  if (!options[key].is_string()) return Err(std::string("`") + key + "` must be a string");
  return options[key].get<std::string>();
}

Result<FileDialogOptions> file_dialog_options(const Json& options) {
  if (!options.is_object() && !options.is_null()) return Err("options must be an object");
  // Null options count as an empty object, so the lookups below need no special case.
  const Json opts = options.is_object() ? options : Json::object();
  FileDialogOptions out;
  auto title = optional_text(opts, "title");
  if (!title) return std::move(title).take_error();
  out.title = std::move(*title);
  auto path = optional_text(opts, "defaultPath");
  if (!path) return std::move(path).take_error();
  out.default_path = std::move(*path);
  if (opts.contains("filters") && !opts["filters"].is_null()) {
    if (!opts["filters"].is_array()) return Err("`filters` must be a list");
    for (const auto& f : opts["filters"]) {
      // One malformed filter refuses the whole set of options, so no dialog opens with part of its
      // filters missing. An empty extension list is accepted.
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
          !f.contains("extensions") || !f["extensions"].is_array()) {
        return Err("each filter needs a `name` and a list of `extensions`");
      }
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const auto& ext : f["extensions"]) {
        if (!ext.is_string()) return Err("filter extensions must be strings");
        filter.extensions.push_back(ext.get<std::string>());
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

// Patterns match either letter case of an extension ("csv" finds a.CSV).
std::string any_case_pattern(const std::string& ext) {
  if (ext == "*") return "*";
  std::string pattern = "*.";
  // "csv" becomes *.[cC][sS][vV] and "mp3" becomes *.[mM][pP]3, since a digit has no second case.
  // Folding is ASCII only; bytes of other letters are copied as they are.
  for (unsigned char c : ext) {
    const char lower = static_cast<char>(g_ascii_tolower(c));
    const char upper = static_cast<char>(g_ascii_toupper(c));
    if (lower != upper) {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      // Characters with a meaning in patterns are put in brackets so that they match only
      // themselves.
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void apply_file_options(GtkFileChooser* chooser, const FileDialogOptions& opts, bool saving) {
  for (const auto& f : opts.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    // The chooser takes over the new filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (opts.default_path.empty()) return;
  const std::string& path = opts.default_path;
  // An existing directory is only opened, with no file name suggested. Other paths are split
  // below: for "/tmp/a.csv" a save dialog starts in /tmp with the name a.csv, while an open dialog
  // selects that file.
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  gchar* dir = g_path_get_dirname(path.c_str());
  gchar* base = g_path_get_basename(path.c_str());
  // A relative path such as "a.csv" has the directory ".", which is not used. When saving, only
  // its name is filled in; when opening, it has no effect.
  if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_current_folder(chooser, dir);
  if (saving) {
    gtk_file_chooser_set_current_name(chooser, base);
  } else if (g_path_is_absolute(path.c_str())) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  g_free(dir);
  g_free(base);
}

// Created for one shown dialog and freed in on_file_response. `files` is borrowed, so it must
// outlive the dialog.
struct FileDialogState {
  GtkFileChooserNative* dialog;
  bool saving;
  TextFiles* files;
  DialogDone done;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes the state back from the signal, so it is freed on every way out. The handler must
  // therefore run only once for each dialog.
  std::unique_ptr<FileDialogState> state(static_cast<FileDialogState*>(data));
  // Cancelling or closing is not an error: the answer stays null unless a file is accepted.
  Result<Json> outcome = Json(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (filename == nullptr) {
      outcome = Err("the chosen file is not a local file");
    } else {
      const std::string path = filename;
      g_free(filename);
      // The choice gives one kind of access only: a save dialog allows writing the path, an open
      // dialog reading it.
      if (state->saving) {
        state->files->allow_write(path);
      } else {
        state->files->allow_read(path);
      }
      outcome = Json(path);
    }
  }
  // Releases the reference gtk_file_chooser_native_new returned to the caller. `dialog` must not
  // be used after this.
  g_object_unref(state->dialog);
  state->done(std::move(outcome));
}

void show_file_dialog(GtkWindow* parent, const Json& options, TextFiles& files, DialogDone done,
                      bool saving) {
  auto opts = file_dialog_options(options);
  if (!opts) {
    done(Err(ErrorKind::input, "invalid dialog options: " + opts.error()));
    return;
  }
  const char* fallback_title = saving ? "Save File" : "Open File";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      opts->title.empty() ? fallback_title : opts->title.c_str(), parent,
      saving ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  apply_file_options(chooser, *opts, saving);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // From here on `done` belongs to the state, and the local one is moved from. The state is
  // attached before the dialog is shown so that no response can be missed.
  auto* state = new FileDialogState{dialog, saving, &files, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// The response code is ignored: the OK button and closing the window both answer null. The widget
// is destroyed before `done` runs, so the callback finds the dialog already gone.
void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  std::unique_ptr<DialogDone> done(static_cast<DialogDone*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*done)(Json(nullptr));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const Json& options, TextFiles& files, DialogDone done) {
  show_file_dialog(parent, options, files, std::move(done), false);
}

void show_save_dialog(GtkWindow* parent, const Json& options, TextFiles& files, DialogDone done) {
  show_file_dialog(parent, options, files, std::move(done), true);
}

void show_message_dialog(GtkWindow* parent, const Json& options, DialogDone done) {
  // Unlike the file dialogs, null options are refused here, because `message` is required.
  if (!options.is_object() || !options.contains("message") || !options["message"].is_string()) {
    done(Err("invalid dialog options: `message` must be a string"));
    return;
  }
  auto title = optional_text(options, "title");
  auto kind = optional_text(options, "kind");
  if (!title || !kind) {
    done(Err(ErrorKind::input, "invalid dialog options: " + (!title ? title.error() : kind.error())));
    return;
  }
  // A missing or empty kind stays at info; only an unknown word is an error.
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (*kind == "warning") {
    type = GTK_MESSAGE_WARNING;
  } else if (*kind == "error") {
    type = GTK_MESSAGE_ERROR;
  } else if (!kind->empty() && *kind != "info") {
    done(Err("invalid dialog options: `kind` must be info, warning or error"));
    return;
  }
  const std::string message = options["message"].get<std::string>();
  // The text goes through "%s" because the parameter is a printf format; a message such as "50%
  // done" would otherwise be misread.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_OK, "%s", message.c_str());
  if (!title->empty()) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new DialogDone(std::move(done)));
  gtk_widget_show(dialog);
}

}  // namespace vantaro::desktop
