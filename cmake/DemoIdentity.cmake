# The demo build: the launcher configured for the local demo release service. The service's port,
# CA and signing keys are made once per build folder (demo/make-identity, never committed); the
# compiled-in configuration is the shipped one with the service's addresses and keys in place of
# the deployment's, and the launcher's HTTPS clients trust the demo CA instead of the system's.
set(DEMO_DIR "${CMAKE_BINARY_DIR}/demo")
execute_process(COMMAND "${CMAKE_SOURCE_DIR}/demo/make-identity" "${DEMO_DIR}"
                RESULT_VARIABLE identity_failed)
if(identity_failed)
  message(FATAL_ERROR "demo/make-identity failed (it needs openssl and minisign: run scripts/setup)")
endif()
include("${DEMO_DIR}/identity.cmake")

file(READ "${CMAKE_SOURCE_DIR}/app/launcher.config.json" demo_config)
set(demo_origin "https://127.0.0.1:${DEMO_PORT}")
string(JSON demo_config SET "${demo_config}" releaseBaseUrl "\"${demo_origin}/game/\"")
string(JSON demo_config SET "${demo_config}" publicKey "\"${DEMO_RELEASE_PUBLIC_KEY}\"")
string(JSON demo_config SET "${demo_config}" launcherUpdate endpoint
       "\"${demo_origin}/launcher/latest.json\"")
string(JSON demo_config SET "${demo_config}" launcherUpdate publicKey "\"${DEMO_UPDATE_PUBLIC_KEY}\"")
string(JSON demo_config SET "${demo_config}" news feedUrl "\"${demo_origin}/news/feed.json\"")
# Written through configure_file so an unchanged document keeps its time stamp (no rebuild).
file(WRITE "${DEMO_DIR}/launcher.config.json.in" "${demo_config}\n")
configure_file("${DEMO_DIR}/launcher.config.json.in" "${DEMO_DIR}/launcher.config.json" COPYONLY)

set(LAUNCHER_CONFIG "${DEMO_DIR}/launcher.config.json")
# The program's HTTPS clients trust this CA file in place of the system's (read by src/main.cpp).
add_compile_definitions(ZELKU_TRUSTED_CA_FILE="${DEMO_DIR}/ca.pem")
# The window's web view accepts the service's certificate for 127.0.0.1 (read by the GTK shell).
add_compile_definitions(ZELKU_DEMO_SERVER_CERTIFICATE="${DEMO_DIR}/server.pem")
message(STATUS "Demo build: release service at ${demo_origin}/")
