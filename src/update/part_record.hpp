// What a ".part" was started for: the CRC text of the file it is meant to become, kept beside it
// so that a leftover of another version of the file is started again from nothing instead of
// being continued to its end and failing the checks there.
//
// The record is "<file>.part.part": a name that ends in ".part" like every temporary name of the
// update, and that no manifest path can take (its own ".part" would end in ".part.part", and
// paths ending in ".part" are refused). Only the holder of the ".part" (platform::PartFile) reads or
// writes its record, so two downloads never meet in it either.
//
// Threads: any; each call touches only the files it is given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veyra::update {

// The record of `part`.
std::filesystem::path part_record_path(const std::filesystem::path& part);

// The CRC text the record holds; nullopt when there is none, or what is there is not a whole
// record (a write cut short reads as none).
std::optional<std::string> read_part_record(const std::filesystem::path& record);

// Writes the record in one write; false when it cannot be written (what is left then reads as
// none, or as the earlier record when nothing could be opened).
bool write_part_record(const std::filesystem::path& record, std::string_view crc);

// Removes the record; a record that cannot be removed is left (it only ever shortens a resume).
void remove_part_record(const std::filesystem::path& record);

}  // namespace veyra::update
