#!/bin/sh
# Runs a compile or link command that CMake wrote for the project's C++
# compiler with the clang++ given as first argument instead: the compiler (and
# ccache, which is kept) at the front of the command are replaced.
clang="$1"
shift
launcher=""

while [ $# -gt 0 ]; do
    case "$(basename -- "$1")" in
        ccache) launcher="$1"; shift ;;
        c++ | g++ | g++-* | *-g++ | *-g++-*) shift ;;
        *) break ;;
    esac
done

exec $launcher "$clang" "$@"
