# Compiles the JUCE modules once, as one static library that every target links.
# Linking the juce:: module targets directly into several targets would compile
# JUCE once per target; here their sources go into vextal_juce_modules only and
# their include folders and definitions are re-exported to its users.

find_package(JUCE CONFIG REQUIRED)

# The framework's String is mended against bytes that are not UTF-8 (see
# cmake/JuceStringUtf8Patch.cmake): the juce_core module is copied into the
# build folder, the copy's text/juce_String.cpp is changed, and the copy's
# juce_core.cpp is compiled in place of the framework's. The copy's headers
# are the framework's own, unchanged; our code reads them from the
# framework's folder. A re-run copies only what changed, and writes the
# changed file only when its text differs, so it compiles nothing again.
include(${CMAKE_CURRENT_LIST_DIR}/JuceStringUtf8Patch.cmake)
function(vextal_use_mended_juce_core)
  get_target_property(core juce::juce_core ALIASED_TARGET)
  if(NOT core)
    set(core juce::juce_core)
  endif()
  get_target_property(modules ${core} INTERFACE_JUCE_MODULE_PATH)
  set(original ${modules}/juce_core)
  get_target_property(sources ${core} INTERFACE_SOURCES)
  list(FIND sources ${original}/juce_core.cpp at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The framework's juce_core target no longer compiles ${original}/juce_core.cpp "
      "(it compiles ${sources}): update vextal_use_mended_juce_core in cmake/JuceModules.cmake.")
  endif()

  set(copy ${PROJECT_BINARY_DIR}/juce-mended/juce_core)
  file(COPY ${original} DESTINATION ${PROJECT_BINARY_DIR}/juce-mended
       REGEX "/juce_core/text/juce_String\\.cpp$" EXCLUDE)
  file(READ ${original}/text/juce_String.cpp text)
  vextal_mend_juce_string(text)
  set(written "")
  if(EXISTS ${copy}/text/juce_String.cpp)
    file(READ ${copy}/text/juce_String.cpp written)
  endif()
  if(NOT written STREQUAL text)
    file(WRITE ${copy}/text/juce_String.cpp "${text}")
  endif()

  list(REMOVE_AT sources ${at})
  list(INSERT sources ${at} ${copy}/juce_core.cpp)
  set_property(TARGET ${core} PROPERTY INTERFACE_SOURCES ${sources})
  # A new version of the framework configures the build again.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${original}/juce_core.h ${original}/juce_core.cpp ${original}/text/juce_String.cpp)
endfunction()
vextal_use_mended_juce_core()
find_package(PkgConfig REQUIRED)
pkg_check_modules(VEXTAL_JUCE_SYSLIBS REQUIRED IMPORTED_TARGET
  zlib flac vorbis vorbisenc vorbisfile ogg libpng libjpeg freetype2 fontconfig alsa)

set(VEXTAL_JUCE_MODULES
  juce::juce_core juce::juce_events juce::juce_data_structures
  juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
  juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra)

add_library(vextal_juce_modules STATIC)
# JUCE's module sources are each a batch of their own already.
set_target_properties(vextal_juce_modules PROPERTIES UNITY_BUILD OFF)
target_link_libraries(vextal_juce_modules
  PRIVATE ${VEXTAL_JUCE_MODULES}
  PUBLIC juce::juce_recommended_config_flags PkgConfig::VEXTAL_JUCE_SYSLIBS
         Threads::Threads ${CMAKE_DL_LIBS})

set(VEXTAL_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_USE_XRANDR=1
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_APPLICATION_NAME_STRING="Vextal"
  JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")
target_compile_definitions(vextal_juce_modules PUBLIC ${VEXTAL_JUCE_DEFINITIONS}
  $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

foreach(module IN LISTS VEXTAL_JUCE_MODULES)
  target_include_directories(vextal_juce_modules SYSTEM INTERFACE
    $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(vextal_juce_modules INTERFACE
    $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
# JUCE's own sources are not ours: no warnings from them.
target_compile_options(vextal_juce_modules PRIVATE -w)
