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

function(mirelo_target_defaults target)
    target_link_libraries(${target} PRIVATE mirelo_defaults)
endfunction()
