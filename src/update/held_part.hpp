// The ".part" one download attempt holds from before its first request to the rename or the
// removal, and its record (update/part_record.hpp): shared by the whole-file download and the
// delta that builds the same ".part" from an old copy.
//
// Threads: the attempt's own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "platform/platform.hpp"
#include "update/part_record.hpp"
#include "update/resume.hpp"

namespace veyra::update {

struct HeldPart {
    platform::PartFile file;
    std::filesystem::path record;
    std::string_view want;
    // The record names `want`. Made true before the ".part" first holds enough to be continued,
    // so that a kept ".part" is always one whose record says what it was started for.
    bool recorded = false;
    // A record may be on disk, to be removed with the ".part".
    bool record_present = false;

    void append(const char* data, std::size_t n) {
        if (!recorded && file.size() + n >= RESUME_MIN_BYTES) {
            // A record that cannot be written reads as none later, and that ".part" starts over.
            write_part_record(record, want);
            recorded = true;
            record_present = true;
        }
        file.append(data, n);
    }

    void publish(const std::filesystem::path& target) {
        file.publish(target);
        if (record_present) remove_part_record(record);
    }

    // Removes the ".part" (emptied when it cannot be removed) and its record.
    void discard() noexcept {
        file.discard();
        if (record_present) remove_part_record(record);
    }
};

}  // namespace veyra::update
