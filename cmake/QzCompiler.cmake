# Compiler set-up shared by every target of ours.

find_program(QZ_CCACHE ccache)
if(QZ_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QZ_CCACHE})
endif()

if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings as errors for our own code; third-party headers come in as SYSTEM.
function(qz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
