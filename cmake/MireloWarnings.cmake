# Warning and sanitizer flags, applied per target with mirelo_target_defaults(<target>).

add_library(mirelo_defaults INTERFACE)
if(MSVC)
    # Sources are UTF-8; standard conformance as GCC and Clang give it; __cplusplus as Qt expects it.
    target_compile_options(mirelo_defaults INTERFACE /W4 /utf-8 /permissive- /Zc:__cplusplus)
else()
    target_compile_options(mirelo_defaults INTERFACE -Wall -Wextra -Wpedantic)
endif()
target_compile_definitions(mirelo_defaults INTERFACE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
                                                      QT_DISABLE_DEPRECATED_BEFORE=0x050F00)
if(MIRELO_SANITIZE)
    target_compile_options(mirelo_defaults INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=undefined)
    target_link_options(mirelo_defaults INTERFACE -fsanitize=address,undefined)
endif()

# A shared library must find every symbol it uses in the libraries it links, as a static one must in the
# final link: a layer that calls a layer above it fails to link either way.
if(MIRELO_SHARED_LIBS AND NOT MSVC AND NOT APPLE)
    target_link_options(mirelo_defaults INTERFACE
                        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:--no-undefined>)
endif()

# mirelo_target_defaults(<target> [NO_PCH]): the flags, and the precompiled header of the target's kind
# (MireloPch.cmake), chosen from what the target links so far: call it after target_link_libraries().
function(mirelo_target_defaults target)
    target_link_libraries(${target} PRIVATE mirelo_defaults)
    if(NOT "NO_PCH" IN_LIST ARGN)
        mirelo_target_pch(${target})
    endif()
endfunction()
