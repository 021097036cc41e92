#include "shell/launcher.hpp"

namespace veyra {

// The play button is still the plain mark that render() draws, so there are no frames yet whose
// label would follow the language.
void Launcher::_rebuild_cta() {}

}  // namespace veyra
