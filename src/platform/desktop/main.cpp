// Vantaro's entry point. Command-line arguments are not read.
#include "platform/desktop/run_app.hpp"

int main() { vantaro::run_app(); }
