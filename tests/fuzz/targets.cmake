# The fuzz targets and what each one reaches, for both builds of them: the g++ test build links
# the module libraries, the clang libFuzzer build compiles the module sources themselves so that
# coverage and sanitizers reach into them.
set(VEMRA_FUZZ_TARGETS settings digest channel answer title playlist)

# Longest input the libFuzzer runs of the test suite try, per target.
set(VEMRA_FUZZ_MAX_LEN_settings 1024)
set(VEMRA_FUZZ_MAX_LEN_digest 1024)
set(VEMRA_FUZZ_MAX_LEN_channel 1024)
set(VEMRA_FUZZ_MAX_LEN_answer 1024)
set(VEMRA_FUZZ_MAX_LEN_title 512)
set(VEMRA_FUZZ_MAX_LEN_playlist 1024)

# Inputs each libFuzzer run of the test suite tries (fixed seed, so a run is repeatable).
set(VEMRA_FUZZ_RUNS_settings 4000)
set(VEMRA_FUZZ_RUNS_digest 100000)
set(VEMRA_FUZZ_RUNS_channel 30000)
set(VEMRA_FUZZ_RUNS_answer 50000)
set(VEMRA_FUZZ_RUNS_title 200000)
set(VEMRA_FUZZ_RUNS_playlist 200000)

# The element scan of speaker replies, once speakers/channel.hpp offers it, is fuzzed too.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VEMRA_ROOT}/speakers/channel.hpp)
file(STRINGS ${VEMRA_ROOT}/speakers/channel.hpp VEMRA_FUZZ_HAS_ELEMENT_TEXT REGEX "element_text\\(")
if(VEMRA_FUZZ_HAS_ELEMENT_TEXT)
  set(VEMRA_FUZZ_DEFINES_channel VEMRA_FUZZ_ELEMENT_TEXT)
endif()

set(VEMRA_FUZZ_LIBS_settings vemra_config)
set(VEMRA_FUZZ_LIBS_digest vemra_speakers)
set(VEMRA_FUZZ_LIBS_channel vemra_speakers)
set(VEMRA_FUZZ_LIBS_answer vemra_radio)
set(VEMRA_FUZZ_LIBS_title vemra_engine)
set(VEMRA_FUZZ_LIBS_playlist vemra_engine)

# Sources relative to the project root (patterns allowed), for the clang build: whole folders
# where they build without Qt and media libraries, so that new files of a module come along.
set(VEMRA_FUZZ_SOURCES_settings common/*.cpp platform/user_protect.cpp config/*.cpp)
set(VEMRA_FUZZ_SOURCES_digest common/*.cpp speakers/digest_auth.cpp)
set(VEMRA_FUZZ_SOURCES_channel common/*.cpp speakers/channel.cpp speakers/address.cpp)
set(VEMRA_FUZZ_SOURCES_answer common/*.cpp radio/answer.cpp radio/station.cpp radio/lower.cpp)
set(VEMRA_FUZZ_SOURCES_title common/*.cpp engine/stream_rules.cpp engine/cp1251.cpp)
set(VEMRA_FUZZ_SOURCES_playlist common/*.cpp engine/playlist_fetch.cpp engine/stream_rules.cpp
    engine/cp1251.cpp)
