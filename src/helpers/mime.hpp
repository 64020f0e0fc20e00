// The program's one module over GMime: its start-up, and the header-block
// and address-list parsing the helpers need.
#pragma once

namespace vantaro::helpers {

// Starts GMime. Every entry point (the program, the test programs, the
// driver, the fuzz targets) calls it once before starting any thread; a
// second call does nothing.
void init();

}  // namespace vantaro::helpers
