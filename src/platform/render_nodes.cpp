#include "platform/render_nodes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vantaro::platform {

namespace {

// Opening a render node grants no exclusive rights and changes nothing on
// the device; the descriptor is closed at once. Non-blocking, so no device
// of that name can hold up the start.
bool opens_read_write(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool device = ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
  ::close(fd);
  return device;
}

}  // namespace

bool usable_render_node_present(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool usable = false;
  while (!usable) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
    usable = opens_read_write(directory + "/" + entry->d_name);
  }
  ::closedir(dir);
  return usable;
}

}  // namespace vantaro::platform
