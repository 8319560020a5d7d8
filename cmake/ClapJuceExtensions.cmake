# clap-juce-extensions (MIT) wraps a JUCE plug-in target as a CLAP plug-in.
# It is a dependency, never part of this repository: a copy of the shared
# third-party folder beside the clone serves when it is there, otherwise the
# same commits are fetched from the public repositories. Either way the
# source folders are cache variables (FetchContent's FETCHCONTENT_SOURCE_DIR_*),
# so a build can point them anywhere.
#
# Defines clap_juce_extensions_plugin() and the targets clap, clap-helpers,
# clap_juce_extensions and clap_juce_sources.

include(FetchContent)

set(ORVEL_CLAP_JUCE_EXTENSIONS_COMMIT 51a9359)
set(ORVEL_CLAP_COMMIT 29ffcc273be7c7c651f6c9953b99e69700e2387a) # CLAP 1.2.7
set(ORVEL_CLAP_HELPERS_COMMIT a61bcdf0ecc2c8db1e80bfe8bf9cb7e8d9fd2bbc)

get_filename_component(orvelSharedClapJuceExtensions
    "${CMAKE_SOURCE_DIR}/../shared/third_party/clap-juce-extensions" ABSOLUTE)
if(EXISTS "${orvelSharedClapJuceExtensions}/CMakeLists.txt")
    set(FETCHCONTENT_SOURCE_DIR_CLAP_JUCE_EXTENSIONS "${orvelSharedClapJuceExtensions}"
        CACHE PATH "Source folder of clap-juce-extensions, with its clap and clap-helpers submodules")
endif()

# The submodules are fetched on their own, each at its pinned commit, into the
# folders where the superproject expects them.
FetchContent_Declare(clap_juce_extensions
    GIT_REPOSITORY https://github.com/free-audio/clap-juce-extensions.git
    GIT_TAG ${ORVEL_CLAP_JUCE_EXTENSIONS_COMMIT}
    GIT_SUBMODULES "")
FetchContent_Populate(clap_juce_extensions)

set(orvelClapLibs "${clap_juce_extensions_SOURCE_DIR}/clap-libs")
if(NOT EXISTS "${orvelClapLibs}/clap/CMakeLists.txt")
    FetchContent_Declare(clap
        GIT_REPOSITORY https://github.com/free-audio/clap.git
        GIT_TAG ${ORVEL_CLAP_COMMIT}
        SOURCE_DIR "${orvelClapLibs}/clap")
    FetchContent_Populate(clap)
endif()
if(NOT EXISTS "${orvelClapLibs}/clap-helpers/CMakeLists.txt")
    FetchContent_Declare(clap_helpers
        GIT_REPOSITORY https://github.com/free-audio/clap-helpers.git
        GIT_TAG ${ORVEL_CLAP_HELPERS_COMMIT}
        SOURCE_DIR "${orvelClapLibs}/clap-helpers")
    FetchContent_Populate(clap_helpers)
endif()

add_subdirectory("${clap_juce_extensions_SOURCE_DIR}" "${clap_juce_extensions_BINARY_DIR}" EXCLUDE_FROM_ALL)

# Their headers are read as system headers and their sources compiled without
# warnings, as JUCE's are (cmake/JuceWarnings.cmake): the build output shows
# only our own code.
foreach(target clap clap-helpers clap_juce_extensions clap_juce_sources)
    get_target_property(includeDirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(includeDirs)
        set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${includeDirs})
    endif()
endforeach()
target_compile_options(clap_juce_extensions PRIVATE -w)

# The folder of the CLAP headers, for hosts written against them.
set(ORVEL_CLAP_INCLUDE_DIR "${orvelClapLibs}/clap/include")
