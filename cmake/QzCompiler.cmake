# Compiler set-up shared by every target of ours.

find_program(QZ_CCACHE ccache)
if(QZ_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QZ_CCACHE})
endif()

if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for our own code; third-party headers come in as SYSTEM. They are
# errors where a build checks the code (the asan and fuzz presets, which CI
# runs); a user's optimised build is never stopped by an optimiser's false
# positive (GCC 12's -Warray-bounds and -Wrestrict at -O2).
option(QZ_WERROR "Treat warnings in qzdoc's own code as errors" OFF)
function(qz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QZ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
