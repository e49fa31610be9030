// The change log's file routines: wide paths, the failure lines, files
// replaced whole, and the seam through which tests fail any step.
#pragma once

#include <cstdio>
#include <string>

namespace osif::files {

enum class Step { Open, Write, Sync, Close, Remove, Rename };

// Whether `step` on `path` is to fail (errno set).  The library links a
// seam that never fails (no_faults.cpp); the test build links one that
// fails the steps a test asks for (testing/file_faults.h).
bool Faulted(Step step, const std::u16string& path);

std::string Display(const std::u16string& path);  // UTF-8, as given

// Each logs its failure lines and returns null / false on failure.
FILE* Open(const std::u16string& path, const char16_t* mode);
bool Close(FILE* file, const std::u16string& path);
bool Remove(const std::u16string& path);
// Moves `from` over `to`, replacing it in one step, and returns once the
// move is on the disk.
bool Replace(const std::u16string& from, const std::u16string& to);
// Writes `text` as the whole new content of `path`: into `scratch`,
// flushed to the disk, then moved over `path`.  After a crash at any
// point `path` holds the old content or the new, never a part.
bool WriteWhole(const std::u16string& path, const std::u16string& scratch, const std::string& text);
// Cuts a last line that has no line feed (an append that a crash cut
// short), so that the next append starts a line of its own.
bool DropTornTail(FILE* file, const std::u16string& path);
bool Exists(const std::u16string& path);
// Writes and flushes, so the bytes are in the file when this returns.
bool Write(FILE* file, const std::u16string& path, const std::string& text);
// Flushes to the disk itself.
bool Sync(FILE* file, const std::u16string& path);

// One line of at most 511 characters, without its line feed and carriage
// return: 0, 5 at the end of the file, 1 on a read error.
int ReadLine(FILE* file, std::string& line);

}  // namespace osif::files
