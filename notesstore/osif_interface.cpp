// OSIF_LoadInterface, the library's one export.
#include "osif_operations.h"

extern "C" __attribute__((visibility("default"))) UINT32 OSIF_LoadInterface(tOSIF_Interface* table) {
  table->NOTES_Open = NOTES_Open;
  table->NOTES_Close = NOTES_Close;
  table->NOTES_IsStoreSupported = NOTES_IsStoreSupported;
  table->NOTES_IsAvailable = NOTES_IsAvailable;
  table->NOTES_GetSessionText = NOTES_GetSessionText;
  table->NOTES_GetObjectCount = NOTES_GetObjectCount;
  table->NOTES_GetFirstId = NOTES_GetFirstId;
  table->NOTES_GetNextId = NOTES_GetNextId;
  table->NOTES_GetFirstObject = NOTES_GetFirstObject;
  table->NOTES_GetNextObject = NOTES_GetNextObject;
  table->NOTES_GetObjectById = NOTES_GetObjectById;
  table->NOTES_DeleteObject = NOTES_DeleteObject;
  table->NOTES_ModifyObject = NOTES_ModifyObject;
  table->NOTES_AddObject = NOTES_AddObject;
  table->NOTES_FindObject = NOTES_FindObject;
  table->notes_UpdateChangeLog = notes_UpdateChangeLog;
  table->NOTES_CloseChangeLog = NOTES_CloseChangeLog;
  table->NOTES_GetAnchor = NOTES_GetAnchor;
  table->NOTES_GetFirstChange = NOTES_GetFirstChange;
  table->NOTES_GetNextChange = NOTES_GetNextChange;
  return 0;
}
