// _com_error: a failed COM status code thrown as an exception by the
// compiler support classes (_variant_t), with the system's message text.
#pragma once

#include <string>

#include "oleauto.h"

class _com_error {
 public:
  explicit _com_error(HRESULT hr) : hr_(hr) {}
  HRESULT Error() const { return hr_; }
  // The system's text for the code without its line break; else
  // "IDispatch error #n" for codes 0x80040201 to 0x8004FFFF; else
  // "Unknown error 0x%0lX".
  std::string ErrorMessage() const;

 private:
  HRESULT hr_;
};

// Throws _com_error(hr) when hr failed.
void _com_issue_error(HRESULT hr);

#include "comutil.h"
