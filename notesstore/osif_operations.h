// The twenty operations of the table, as plain C functions.  Only the
// table leaves the library (OSIF_LoadInterface); tests call them directly.
#pragma once

#include "osif.h"

extern "C" {

UINT32 NOTES_Open(UINT32 mode);
UINT32 NOTES_Close(void);
UINT8 NOTES_IsStoreSupported(tOSIF_STOREID store);
UINT8 NOTES_IsAvailable(void);
UINT32 NOTES_GetSessionText(char* buffer);
UINT32 NOTES_GetObjectCount(tOSIF_STOREID store, PUINT32 count);
UINT32 NOTES_GetFirstId(tOSIF_STOREID store, tpOSIF_ObjectId id);
UINT32 NOTES_GetNextId(tOSIF_STOREID store, tpOSIF_ObjectId id);
UINT32 NOTES_GetFirstObject(tOSIF_STOREID store, tpOSIF_Object object);
UINT32 NOTES_GetNextObject(tOSIF_STOREID store, tpOSIF_Object object);
UINT32 NOTES_GetObjectById(tOSIF_STOREID store, tpOSIF_ObjectId id, tpOSIF_Object object);
UINT32 NOTES_DeleteObject(tOSIF_STOREID store, tpOSIF_ObjectId id, tpOSIF_Anchor anchor);
UINT32 NOTES_ModifyObject(tOSIF_STOREID store, tpOSIF_ObjectId id, tpOSIF_Object object, tpOSIF_Anchor anchor);
UINT32 NOTES_AddObject(tOSIF_STOREID store, tpOSIF_Object object, tpOSIF_ObjectId id, tpOSIF_Anchor anchor);
UINT8 NOTES_FindObject(tOSIF_STOREID store, tpOSIF_Object object, tpOSIF_ObjectId id);
UINT32 notes_UpdateChangeLog(tOSIF_STOREID store, const WCHAR* folder);
UINT32 NOTES_CloseChangeLog(tOSIF_STOREID store);
UINT32 NOTES_GetAnchor(tOSIF_STOREID store, tpOSIF_Anchor anchor);
UINT32 NOTES_GetFirstChange(tOSIF_STOREID store, tpOSIF_Anchor anchor, tpOSIF_ClEntry entry);
UINT32 NOTES_GetNextChange(tOSIF_STOREID store, tpOSIF_ClEntry entry);

}  // extern "C"
