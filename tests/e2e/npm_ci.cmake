# Installs the browser tests' npm packages from package-lock.json when node_modules is missing
# or older than the lock file. Run as: cmake -DNPM=<npm> -DDIR=<tests/e2e> -P npm_ci.cmake
set(lock ${DIR}/package-lock.json)
set(installed ${DIR}/node_modules/.package-lock.json)
if(EXISTS ${installed} AND ${installed} IS_NEWER_THAN ${lock})
    message(STATUS "node_modules is up to date")
    return()
endif()
execute_process(
    COMMAND ${NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${DIR}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${result}); node and npm come from scripts/install-deps")
endif()
