// The failure boundary around every operation that talks to Notes: no
// failure leaves the library; each is reported with one line by its class.
#pragma once

#include <functional>

namespace osif {

// Runs `body`; returns false when it failed, after sending the class line:
// "OLE Error" for a server's dispatch exception, "MFC Error" for any other
// class-library exception, "COM Error" for a failed COM status, and the
// unhandled line for anything else.
bool Guarded(const std::function<void()>& body);

}  // namespace osif
