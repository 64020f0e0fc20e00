// The file and message dialogs the page can open. Each shows a native
// dialog over the main window without blocking the GTK loop and reports
// once it closes. Options are the page's JSON:
//   open / save: {title?, defaultPath?, filters?: [{name, extensions: [..]}]}
//   message:     {message, title?, kind?: "info" | "warning" | "error"}
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "base/json.hpp"
#include "base/result.hpp"
#include "desktop/text_files.hpp"

namespace vantaro::desktop {

// The chosen path as a JSON string, or null when the user cancelled.
using DialogDone = std::function<void(Result<Json>)>;

// A path chosen here may afterwards be read through `files`.
void show_open_dialog(GtkWindow* parent, const Json& options, TextFiles& files, DialogDone done);
// A path chosen here may afterwards be written through `files`.
void show_save_dialog(GtkWindow* parent, const Json& options, TextFiles& files, DialogDone done);
// Resolves with null once the user has closed the message.
void show_message_dialog(GtkWindow* parent, const Json& options, DialogDone done);

}  // namespace vantaro::desktop
