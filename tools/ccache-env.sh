# Sourced by test.sh and run.sh: lets every clone of the project share one compiler cache. Paths are hashed
# relative to the source root and the build directory is left out of the hash, so a fresh clone in another
# folder (as CI makes one after each submission) hits what an earlier clone compiled. The precompiled test
# header needs the pch sloppiness to be cacheable at all.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
