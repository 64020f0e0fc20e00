// Vantaro's entry point. Command-line arguments are not read.
#include "mime/mime.hpp"
#include "desktop/run_app.hpp"

int main() {
  vantaro::helpers::start_gmime();  // before any thread starts
  vantaro::run_app();
}
