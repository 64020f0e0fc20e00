// Downloads of the page's own blobs (an attachment the page saves with a
// hidden download link): nothing else may start a download. Each file is
// saved under its base name in the user's download folder (else the home
// folder); a taken name gets " (1)", " (2)"… before its extension, and no
// existing file is ever overwritten.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantaro::desktop {

// The page's blob addresses, the only ones that may become a download.
bool is_page_blob(std::string_view uri);

// The file name to save as: the name without hidden characters
// (`helpers::without_hidden_characters`), then the text after its last / or
// \ without leading dots; "attachment" when nothing is left.
std::string download_base_name(std::string_view suggested);

// "name.ext" → "name (n).ext" (n ≥ 1); a name without an extension gets
// the number at its end.
std::string numbered_name(const std::string& name, int n);

// The user's download folder when it exists, else the home folder.
std::string download_folder();

// Creates an empty file for `name` in `folder` under the first free name
// (never opening an existing file) and returns its path.
Result<std::string> reserve_download_file(const std::string& folder, const std::string& name);

// Called when a download ends: the name the page asked for, the path it was
// saved to (empty when no file could be reserved for it) and whether it
// was saved.
using DownloadDone = std::function<void(const std::string& suggested, const std::string& path, bool ok)>;

// Handles every download the context starts: the page's blobs are saved
// as above, anything else is cancelled.
void handle_downloads(WebKitWebContext* context, DownloadDone done);

}  // namespace vantaro::desktop
