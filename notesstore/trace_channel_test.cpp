// The trace datagrams on a real UDP socket, and the failure boundary's
// four class lines.
#include <cstdlib>
#include <string>

#include "afxdisp.h"
#include "comdef.h"
#include "failure_boundary.h"
#include "notes_fixture.h"
#include "trace_channel.h"
#include "winsock2.h"

namespace osif::testing {
namespace {

// Checks the bytes of real trace datagrams, then the single log line that Guarded writes for each
// kind of thrown failure. The listener binds a free loopback port, publishes it in
// SUITE_OSIF_TRACE_PORT and only then reopens the channel, because the port is read at opening.
// The failure test needs no socket: it reads the lines from the suite's trace sink through a
// Capture.
class TraceListener {
 public:
  TraceListener() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The bind used port 0, so the port the system picked has to be read back.
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    // A datagram that does not arrive makes recv fail after five seconds, and Receive returns an
    // empty string instead of blocking the test run.
    timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setenv("SUITE_OSIF_TRACE_PORT", std::to_string(ntohs(a.sin_port)).c_str(), 1);
    OpenTraceChannel();
  }
  ~TraceListener() { ::close(fd_); }
  std::string Receive() {
    char buffer[2048];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  int fd_;
};

// Reads a little-endian 16-bit header field; the casts to unsigned char keep bytes of 0x80 and
// above from being sign-extended.
unsigned Field(const std::string& d, size_t at) {
  return static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8;
}

TEST(TraceChannel, DatagramHeaderAndTheCutAt991) {
  TraceListener listener;
  osif_Log("OSIF:  hello %d", 7);
  std::string d = listener.Receive();
  // Eight header bytes plus the 14 characters of "OSIF:  hello 7".
  ASSERT_EQ(d.size(), 8u + 14u);
  EXPECT_EQ(Field(d, 0), 0u);
  EXPECT_EQ(Field(d, 2), 14u);
  EXPECT_EQ(Field(d, 4), 0u);
  EXPECT_EQ(Field(d, 6), 0u);
  EXPECT_EQ(d.substr(8), "OSIF:  hello 7");

  const std::string long_line(2000, 'x');
  osif_Log("%s", long_line.c_str());
  d = listener.Receive();
  EXPECT_EQ(Field(d, 2), 991u);
  EXPECT_EQ(d.substr(8), std::string(991, 'x'));

  // A cut never leaves half a character: 990 bytes, then a two-byte one.
  osif_Log("%s\xC3\xA9tail", std::string(990, 'y').c_str());
  // The cut at 991 would keep only the first byte of the two-byte character, so the line ends
  // before it at 990.
  d = listener.Receive();
  EXPECT_EQ(Field(d, 2), 990u);
  EXPECT_EQ(d.substr(8), std::string(990, 'y'));
}

TEST(FailureBoundary, OneLinePerFailureClass) {
  struct Case {
    std::function<void()> fail;
    const char* line;
  };
  // Builds a thrower of a heap-allocated exception, thrown by pointer as MFC does. An empty source
  // disappears from the expected line together with its separator, while an empty description
  // becomes "unknown error".
  auto dispatch = [](const char* source, const char* description, WORD code) {
    return [=] {
      auto* e = new COleDispatchException(description, 0, code);
      e->m_strSource = source;
      throw e;
    };
  };
  const Case cases[] = {
      {dispatch("Notes", "Database not open", 4005), "OSIF:  OLE Error - Notes - Database not open Code: 4005"},
      {dispatch("", "Database not open", 7), "OSIF:  OLE Error - Database not open Code: 7"},
      {dispatch("", "", 0), "OSIF:  OLE Error - unknown error Code: 0"},
      {dispatch("Notes", "", 1), "OSIF:  OLE Error - Notes - unknown error Code: 1"},
      {[] { AfxThrowOleException(E_FAIL); }, "OSIF:  MFC Error - Unspecified error"},
      {[] { AfxThrowMemoryException(); }, "OSIF:  MFC Error - Out of memory."},
      {[] { throw _com_error(DISP_E_TYPEMISMATCH); }, "OSIF:  COM Error - Type mismatch."},
      {[] { throw _com_error(static_cast<HRESULT>(0x80040203)); }, "OSIF:  COM Error - IDispatch error #3"},
      {[] { throw _com_error(static_cast<HRESULT>(0x80040200)); }, "OSIF:  COM Error - Unknown error 0x80040200"},
      {[] { throw 42; }, "OSIF:  Unhandled exception occured."},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so the comparison also fails if the boundary logs a second
    // line.
    suite::trace::Capture capture("osif");
    EXPECT_FALSE(Guarded(c.fail));
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{c.line});
  }
  // A call that does not throw must return true and log nothing.
  suite::trace::Capture quiet("osif");
  EXPECT_TRUE(Guarded([] {}));
  EXPECT_TRUE(quiet.Lines().empty());
}

}  // namespace
}  // namespace osif::testing
