#!/bin/sh
# Runs a compile or link command that CMake wrote for the project's C++
# compiler with the clang++ given as first argument instead: the compiler at the
# front of the command is replaced, and the launcher before it (ccache, with its
# settings passed through env) is kept.
clang="$1"
shift
launcher=""

while [ $# -gt 0 ]; do
    case "$(basename -- "$1")" in
        env | ccache | CCACHE_*=*) launcher="$launcher $1"; shift ;;
        c++ | g++ | g++-* | *-g++ | *-g++-*) shift ;;
        *) break ;;
    esac
done

exec $launcher "$clang" "$@"
