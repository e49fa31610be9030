// Catching failures by class and reporting them on the trace channel.
#include "failure_boundary.h"

#include <string>

#include "afxdisp.h"
#include "comdef.h"
#include "trace_channel.h"

namespace osif {

bool Guarded(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (COleDispatchException* e) {
    std::string text = e->m_strSource.empty() ? std::string() : e->m_strSource + " - ";
    text += e->m_strDescription.empty() ? std::string("unknown error") : e->m_strDescription;
    char line[512];
    std::snprintf(line, sizeof line, "%s Code: %d", text.c_str(), static_cast<int>(e->m_wCode));
    osif_Log("OSIF:  OLE Error - %s", line);
    e->Delete();
  } catch (CException* e) {
    char text[256];
    e->GetErrorMessage(text, sizeof text);
    osif_Log("OSIF:  MFC Error - %s", text);
    e->Delete();
  } catch (const _com_error& e) {
    osif_Log("OSIF:  COM Error - %s", e.ErrorMessage().c_str());
  } catch (...) {
    osif_Log("OSIF:  Unhandled exception occured.");
  }
  return false;
}

}  // namespace osif
