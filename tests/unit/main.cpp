// The unit tests' entry point: the program's libraries are started exactly
// as the program's own main starts them, before any test runs a thread.
#include <gtest/gtest.h>

#include "mime/mime.hpp"

int main(int argc, char** argv) {
  vantaro::helpers::start_gmime();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
