# Route compiles through ccache when it is installed. JUCE's core uses
# __DATE__/__TIME__, so ccache must be told to ignore those macros or every
# build misses the cache. Paths inside the source tree are hashed relative to
# it, so that clones in other folders (CI's, another worktree's) share hits.
# ccache then hands the compiler relative paths: see OrvelLogSourceNames.
find_program(CCACHE_PROGRAM ccache)

if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER
        "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=time_macros;CCACHE_BASEDIR=${CMAKE_SOURCE_DIR};CCACHE_NOHASHDIR=true;${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_C_COMPILER_LAUNCHER}")
endif()
