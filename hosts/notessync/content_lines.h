// The content lines of vCard (2.1, 3.0), vCalendar 1.0 / iCalendar 2.0 and
// vMessage 1.1 text: physical lines unfolded the way the document's version
// folds them, parameters split, values transfer-decoded and converted from
// their charset to UTF-8.  Works on bytes alone, so that any input can be
// fed to it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notessync {

// How a document escapes and folds: vCard 2.1 and vCalendar 1.0 keep the
// white space of a fold and know only "\;" and "\\"; vCard 3.0 and
// iCalendar 2.0 (RFC 2425) drop it and also know "\n", "\,".
enum class Syntax { Versit, Rfc2425 };

struct ContentLine {
  size_t line = 0;   // the first physical line, from 1
  std::string name;  // upper case; "" for a raw line of a message body
  // Parameters in order; a bare vCard 2.1 type ("WORK") has the name
  // "TYPE".  Names upper case, values as written.
  std::vector<std::pair<std::string, std::string>> params;
  std::string value;  // decoded, UTF-8; escapes still in it
  Syntax syntax = Syntax::Versit;
  std::string error;  // why the value could not be read (the line is then refused)

  // The value of parameter `name`, or "" (case-insensitive name).
  std::string Param(const std::string& name) const;
  // Every TYPE word, upper case: bare words, TYPE=a,b and TYPE=a;TYPE=b.
  std::vector<std::string> Types() const;
};

// Every content line of `text`.  Lines that are not content lines come
// back with an error; blank lines are skipped.  Inside BEGIN:VBODY ...
// END:VBODY lines are returned raw, with the name "".
std::vector<ContentLine> ReadContentLines(std::string_view text);

// Quoted-printable (RFC 2045) decoding of an already joined value; an "="
// that starts no escape is kept, as the RFC asks of a robust reader.
std::string DecodeQuotedPrintable(std::string_view text);
// Text in `charset` to UTF-8 through iconv.
enum class Conversion { Ok, UnknownCharset, NotInCharset };
Conversion ToUtf8(const std::string& charset, std::string_view text, std::string& out);
// Base64 (RFC 2045) with white space ignored; false for other characters.
bool DecodeBase64(std::string_view text, std::string& out);
bool IsUtf8(std::string_view text);

}  // namespace notessync
