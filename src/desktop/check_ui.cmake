# Run before the page is built: stops with a plain message when the page's
# packages are not installed, instead of a failure deep inside npm.
if(NOT EXISTS "${UI_DIR}/node_modules/.bin/vite")
  message(FATAL_ERROR
    "The page's packages are not installed (${UI_DIR}/node_modules is missing or incomplete).\n"
    "Run `npm ci` in ui/ (scripts/run.sh and scripts/test.sh do it), then build again.")
endif()
