// Result and return codes of the SDK's OBEX clients (COppClient,
// CFtpClient).  Return codes say whether an operation was started; result
// codes, given to the callbacks, how it ended.  0 is success in both.
#pragma once

typedef enum {
  OPP_SUCCESS = 0,
  OPP_BAD_PARAMETER,    // no record, no file, or a record without an OBEX channel
  OPP_BUSY,             // another operation is running
  OPP_NOT_CONNECTED,    // Abort with nothing to abort
  OPP_LOCAL_ERROR
} OPP_RETURN_CODE;

typedef enum {
  OPP_RESULT_SUCCESS = 0,
  OPP_RESULT_FAIL,              // the device answered with an error
  OPP_RESULT_NO_CONNECTION,     // the device could not be reached or refused the channel
  OPP_RESULT_FORBIDDEN,         // the device refused the object
  OPP_RESULT_ABORTED,
  OPP_RESULT_RESPONSE_TIMEOUT,  // the device stopped answering
  OPP_RESULT_FILE_ERROR,        // the local file could not be read
  OPP_RESULT_DISCONNECTED       // the link went down
} OPP_RESULT_CODE;

typedef enum {
  FTP_SUCCESS = 0,
  FTP_BAD_PARAMETER,
  FTP_BUSY,
  FTP_NOT_CONNECTED,
  FTP_LOCAL_ERROR
} FTP_RETURN_CODE;

typedef enum {
  FTP_RESULT_SUCCESS = 0,
  FTP_RESULT_FAIL,
  FTP_RESULT_NO_CONNECTION,
  FTP_RESULT_FORBIDDEN,
  FTP_RESULT_NOT_FOUND,
  FTP_RESULT_ABORTED,
  FTP_RESULT_RESPONSE_TIMEOUT,
  FTP_RESULT_FILE_ERROR,
  FTP_RESULT_DISCONNECTED
} FTP_RESULT_CODE;

// An OBEX response that no answer arrives within ends the operation.
#define OBEX_RESPONSE_TIMEOUT_MS 30000
