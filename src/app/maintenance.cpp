#include "app/maintenance.hpp"

namespace vantaro {

void auto_delete_sweep() {}

}  // namespace vantaro
