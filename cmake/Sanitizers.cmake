# Sanitizer builds, one per build folder (the two runtimes cannot share a process):
#   -DQUESMAR_SANITIZE=ON  AddressSanitizer + UndefinedBehaviorSanitizer (leak checking at exit)
#   -DQUESMAR_TSAN=ON      ThreadSanitizer.  GCC warns (-Wtsan) about constructs TSan does not
#                          model, so configure this one with -DQUESMAR_WERROR=OFF.
# Tests that TSan cannot run carry the ctest label `notsan` (see quesmar_test); the TSan
# pass excludes them with `ctest -LE notsan`.
option(QUESMAR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUESMAR_TSAN "Build with ThreadSanitizer" OFF)

if(QUESMAR_SANITIZE AND QUESMAR_TSAN)
  message(FATAL_ERROR "QUESMAR_SANITIZE and QUESMAR_TSAN need separate build folders")
endif()
if(QUESMAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUESMAR_TSAN)
  if(QUESMAR_WERROR)
    message(WARNING "QUESMAR_TSAN with QUESMAR_WERROR: -Wtsan warnings will fail the build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
