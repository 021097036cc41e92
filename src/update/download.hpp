// What UpdateWorker::_download_one (worker.hpp) tells its caller beyond success: how much of the
// file it fetched itself.
//
// Threads: each download thread reads its own figure.
#pragma once

#include <cstdint>

namespace veyra::update {

// How many bytes of the file that the calling thread's last successful _download_one put in place
// came over the network during that call: the file's size less a prefix kept from before it (a
// ".part" that an earlier run or pass left and this call continued). 0 before any success.
std::uint64_t bytes_fetched_by_last_download();

}  // namespace veyra::update
