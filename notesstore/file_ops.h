// The change log's file routines: wide paths, the failure lines, and a
// fault seam so that tests can fail any step.
#pragma once

#include <cstdio>
#include <string>

namespace osif::files {

enum class Step { Open, Write, Sync, Close, Remove, Rename };

// Makes the next use of `step` (after `skip` successful ones) fail, for
// paths containing `pathPart` (empty: any path).
void InjectFault(Step step, const std::u16string& pathPart = {}, int skip = 0);
void ClearFaults();

std::string Display(const std::u16string& path);  // UTF-8, as given

// Each logs its failure lines and returns null / false on failure.
FILE* Open(const std::u16string& path, const char16_t* mode);
bool Close(FILE* file, const std::u16string& path);
bool Remove(const std::u16string& path);
// Moves `from` over `to`, replacing it in one step.
bool Replace(const std::u16string& from, const std::u16string& to);
bool Exists(const std::u16string& path);
// Writes and flushes, so the bytes are in the file when this returns.
bool Write(FILE* file, const std::u16string& path, const std::string& text);
// Flushes to the disk itself.
bool Sync(FILE* file, const std::u16string& path);

// One line of at most 511 characters, without its line feed and carriage
// return: 0, 5 at the end of the file, 1 on a read error.
int ReadLine(FILE* file, std::string& line);

}  // namespace osif::files
