# Sourced by the build and test scripts: what each build kind is and where it builds.
#   release  the plug-ins as shipped (build/main)
#   asan     clang, AddressSanitizer + UndefinedBehaviorSanitizer + leak checks, and the fuzz
#            targets (build/asan)
#   tsan     clang, ThreadSanitizer (build/tsan)
#   debug    the framework's assertions on (build/debug)
# A first argument naming a kind selects it (default release); FARROW_BUILD_DIR overrides the
# folder.

farrow_kinds="release asan tsan debug"

farrow_select_kind() { # kind
    case "$1" in
        release) farrow_cmake_args=(-DCMAKE_BUILD_TYPE=Release -DFARROW_SANITIZER=) ;;
        debug)   farrow_cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DFARROW_SANITIZER=) ;;
        asan)    farrow_cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARROW_SANITIZER=address
                                    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
        tsan)    farrow_cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARROW_SANITIZER=thread
                                    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
        *) echo "unknown build kind '$1' (one of: $farrow_kinds)" >&2; return 1 ;;
    esac
    farrow_kind=$1
    local folder=$1
    [ "$1" = release ] && folder=main
    farrow_build_dir="${FARROW_BUILD_DIR:-$root/build/$folder}"
}

farrow_is_kind() { case " $farrow_kinds " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
