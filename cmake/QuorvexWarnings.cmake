# Warnings are per target so that third-party headers keep their own settings; the same intent
# written for GCC/Clang and for MSVC.
function(quorvex_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
        if(MINGW AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            # GCC 12 reports std::string concatenation inside libstdc++ as an overlapping copy
            # (a known false positive of its -Wrestrict at -O2).
            target_compile_options(${target} PRIVATE -Wno-restrict)
        endif()
    endif()
endfunction()
