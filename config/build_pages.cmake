# cmake -DUI_DIR=... -DOUT_DIR=... -DNPM=... -DWEBSITE_ORIGIN=... -P build_pages.cmake
# Runs the pages' Vite build into OUT_DIR. The npm packages come from scripts/bootstrap.sh.
if(NOT EXISTS "${UI_DIR}/node_modules/.package-lock.json")
  message(FATAL_ERROR "ui/node_modules is missing: run scripts/bootstrap.sh (it runs npm ci in ui/)")
endif()
set(ENV{VITE_QV_WEBSITE_ORIGIN} "${WEBSITE_ORIGIN}")
execute_process(
  COMMAND "${NPM}" run --silent build -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
  WORKING_DIRECTORY "${UI_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the pages' build failed (${result})")
endif()
