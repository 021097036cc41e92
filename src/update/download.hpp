// What UpdateWorker::_download_one (worker.hpp) tells its caller beyond success: how much of the
// file it fetched itself.
//
// Threads: each download thread reads its own figure.
#pragma once

#include <cstdint>

namespace veyra::update {

// How many bytes of the file that the calling thread's last successful _download_one put in place
// came over the network during that call: the file's size less a prefix kept from before it (a
// ".part" that an earlier run or pass left and this call continued); for a file rebuilt from its
// old copy, the bytes its index and ranges (and a whole download it gave way to) brought. 0 before
// any success.
std::uint64_t bytes_fetched_by_last_download();

}  // namespace veyra::update
