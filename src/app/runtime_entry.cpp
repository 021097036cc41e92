#include "app/startup.hpp"

// The name the packaged Windows executable looks up in the runtime library; a C name, so that it
// does not depend on the compiler's name mangling.
extern "C" int veyra2_run_launcher() { return veyra::run_launcher(); }
