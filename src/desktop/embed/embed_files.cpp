// vantaro-embed: the build-time tool that turns files into C++ tables.
//
//   vantaro-embed files <directory> <output.cpp>
//       every file under the directory, Brotli-compressed, with its MIME
//       type, as the table returned by vantaro::desktop::embedded_files()
//   vantaro-embed icon <image.png> <output.cpp>
//       a 32×32 PNG as RGBA bytes, returned by vantaro::desktop::window_icon()
//
// The output file is rewritten only when its text changes, so an unchanged
// page does not recompile the executable.
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& text) {
  std::cerr << "vantaro-embed: " << text << '\n';
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_if_changed(const fs::path& path, const std::string& text) {
  std::error_code ec;
  if (fs::exists(path, ec) && read_file(path) == text) return;
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text) || !out.flush()) fail("cannot write " + temp.string());
  }
  fs::rename(temp, path, ec);
  if (ec) fail("cannot replace " + path.string() + ": " + ec.message());
}

// Content types by file extension; the page's build produces only a few
// kinds, the rest are there so a new asset type is served correctly.
std::string mime_type_of(const fs::path& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},        {".htm", "text/html"},
      {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"},
      {".map", "application/json"},  {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".webp", "image/webp"},       {".ico", "image/x-icon"},
      {".woff", "font/woff"},        {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},          {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  };
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

bool is_text(const std::string& mime) {
  return mime.rfind("text/", 0) == 0 || mime == "application/json" || mime == "image/svg+xml";
}

std::string compress(const std::string& data, bool text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &out_size,
                             out.data())) {
    fail("Brotli compression failed");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), out_size);
}

// A C string literal for any text: printable ASCII stays, everything else
// becomes an octal escape.
std::string c_literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

void byte_array(std::ostringstream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(16) const unsigned char " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n ";
    char buf[8];
    std::snprintf(buf, sizeof buf, " 0x%02x,", static_cast<unsigned char>(bytes[i]));
    out << buf;
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

void embed_directory(const fs::path& dir, const fs::path& output) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) fail(dir.string() + " is not a directory");
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/" + fs::relative(entry.path(), dir).generic_string();
    files.emplace_back(std::move(key), entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) fail(dir.string() + " holds no files");

  std::ostringstream out;
  out << "// Generated by vantaro-embed from " << dir.generic_string() << "; do not edit.\n"
      << "#include \"desktop/embedded_files.hpp\"\n\nnamespace {\n\n";
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string data = read_file(files[i].second);
    const std::string mime = mime_type_of(files[i].second);
    const std::string packed = compress(data, is_text(mime));
    const std::string name = "file" + std::to_string(i);
    byte_array(out, name, packed);
    rows.push_back("    {" + c_literal(files[i].first) + ", " + c_literal(mime) + ", " + name + ", " +
                   std::to_string(packed.size()) + ", " + std::to_string(data.size()) + "},");
  }
  out << "\nconst vantaro::desktop::EmbeddedFile files[] = {\n";
  for (const auto& row : rows) out << row << '\n';
  out << "};\n\n}  // namespace\n\nnamespace vantaro::desktop {\n\n"
      << "const EmbeddedFiles& embedded_files() {\n"
      << "  static const EmbeddedFiles table{files, " << files.size() << "};\n"
      << "  return table;\n}\n\n}  // namespace vantaro::desktop\n";
  write_if_changed(output, out.str());
}

void embed_icon(const fs::path& png, const fs::path& output) {
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (image == nullptr) {
    const std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    fail("cannot load " + png.string() + ": " + text);
  }
  if (!gdk_pixbuf_get_has_alpha(image)) {
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(image, FALSE, 0, 0, 0);
    g_object_unref(image);
    image = with_alpha;
  }
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  if (width != 32 || height != 32 || gdk_pixbuf_get_bits_per_sample(image) != 8) {
    fail(png.string() + " must be a 32×32 image with 8 bits per sample");
  }
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::string rgba;
  for (int y = 0; y < height; ++y) {
    rgba.append(reinterpret_cast<const char*>(pixels + y * stride), static_cast<std::size_t>(width) * 4);
  }
  g_object_unref(image);

  std::ostringstream out;
  out << "// Generated by vantaro-embed from " << png.filename().generic_string()
      << "; do not edit.\n#include \"desktop/embedded_files.hpp\"\n\nnamespace {\n\n";
  byte_array(out, "pixels", rgba);
  out << "\n}  // namespace\n\nnamespace vantaro::desktop {\n\n"
      << "const WindowIcon& window_icon() {\n"
      << "  static const WindowIcon icon{" << width << ", " << height << ", pixels};\n"
      << "  return icon;\n}\n\n}  // namespace vantaro::desktop\n";
  write_if_changed(output, out.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vantaro-embed files <directory> <output.cpp>\n"
                 "       vantaro-embed icon <image.png> <output.cpp>\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "files") {
    embed_directory(argv[2], argv[3]);
  } else if (mode == "icon") {
    embed_icon(argv[2], argv[3]);
  } else {
    fail("unknown mode " + mode);
  }
  return 0;
}
