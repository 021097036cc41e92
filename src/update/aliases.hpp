// One work item per local file. The manifest reply is not signed, and several of its paths can name
// one file ("bin/x.dll" and "/bin/x.dll" everywhere; "BIN/X.DLL" and "bin/x.dll." on Windows): were
// each its own item, two downloads would share one ".part" and the rename would move whichever
// bytes were last on disk, unchecked by either.
//
// Threads: the update worker, before a pass starts.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.hpp"
#include "update/manifest.hpp"

namespace veyra::update {

// Keeps the first entry of each local file, in the reply's order, and calls `dropped` with every
// later entry that names the same file under `rule` and the entry that stays.
void drop_aliases(FileList& files, platform::NameRule rule,
                  const std::function<void(const std::string& alias, const std::string& kept)>& dropped);

}  // namespace veyra::update
