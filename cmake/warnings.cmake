add_library(veyra2_warnings INTERFACE)
target_compile_options(veyra2_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
  -Wnull-dereference -Wimplicit-fallthrough -Wformat=2)
if(VEYRA2_WERROR)
  target_compile_options(veyra2_warnings INTERFACE -Werror)
endif()
