// The program's start-up: the maintenance pass, the platform services, the
// command handler, the application context (built on its own thread), the
// window and the event loop. Never returns: the process ends after the
// window has closed.
#pragma once

namespace vantaro {

[[noreturn]] void run_app();

}  // namespace vantaro
